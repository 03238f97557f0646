/*
 * activerecords.h: the stored records of an active object as the tests write them: the begin
 * record (hotspot type 15) with the header, the four strings, the parameters and the internal
 * links, the alternate-text record and the end record.
 */
#ifndef TESTS_RICHTEXT_ACTIVERECORDS_H
#define TESTS_RICHTEXT_ACTIVERECORDS_H

#include <string>
#include <vector>

#include "rtrecords.h"

namespace qdtest {

struct Active {
    unsigned objectType = 1;
    std::string url, codeBase, className, objectName;
    std::vector<std::string> parameters;  // stored parameter records
    std::vector<std::string> links;       // file names
    unsigned widthUnit = 0;
    unsigned besideUnit = 0;  // the byte behind the width unit
    unsigned signature = 0xFFAD;
};
inline std::string Parameter(const std::string& text, const std::string& formula = "")
{
    return Le16((unsigned)text.size()) + Le16((unsigned)formula.size()) + Le16(0) + text + formula;
}
/* The begin record of an active object: hotspot type 15, the header, strings, parameters, links. */
inline std::string Begin(const Active& a)
{
    std::string data = Le16(0) + Le16(a.objectType) + Le32(0) + std::string{char(a.widthUnit), char(a.besideUnit)} + Le32(300) +
                       Le32(150) + Le16(0) + Le16(0) + Le16(0) + Le16((unsigned)a.url.size()) +
                       Le16((unsigned)a.codeBase.size()) + Le16((unsigned)a.className.size()) +
                       Le16((unsigned)a.objectName.size()) + Le16((unsigned)a.links.size()) +
                       Le16((unsigned)a.parameters.size()) + std::string(16, '\0');
    data += a.url + a.codeBase + a.className + a.objectName;
    for (const std::string& p : a.parameters)
        data += p;
    for (const std::string& l : a.links)
        data += Le16((unsigned)l.size()) + Le16(0) + Le32(0) + l;
    return Le16(a.signature) + Le16(12 + (unsigned)data.size()) + Le16(15) + Le32(9) + Le16((unsigned)data.size()) +
           data;
}
inline std::string Alternate(const std::string& text)
{
    return Le16(0xFFCA) + Le16(12 + (unsigned)text.size()) + Le16((unsigned)text.size()) + Le16(0) + Le32(0) + text;
}
inline std::string End(unsigned sig = 0xAE) { return std::string{char(sig), char(2)}; }

}  // namespace qdtest

#endif
