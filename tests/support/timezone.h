/*
 * timezone.h: runs a test in a given process time zone (TZ), restoring the old one afterwards.
 */
#ifndef TESTS_IPELLUM_TIMEZONE_H
#define TESTS_IPELLUM_TIMEZONE_H

#include <cstdlib>
#include <ctime>
#include <string>

namespace qdtest {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        hadOld = old != nullptr;
        if (old)
            previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (hadOld)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool hadOld = false;
    std::string previous;
};

}  // namespace qdtest

#endif
