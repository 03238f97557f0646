// tour: an API program that shows what the library does, step by step.
#include <cstdio>

#include "qdcommon.h"

int main()
{
    std::printf("%s\n", QDGetAPILibraryVersionText());
    return 0;
}
