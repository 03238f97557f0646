/*
 * strings.cpp: the platform's string table: a text for every error number the engine returns and
 * for the numbers the class library makes up itself.
 */
#include <algorithm>
#include <cstring>

#include "pclist.h"
#include "pctext.h"

namespace {

struct ErrorText {
    STATUS number;
    const char* text;
};

/* Sorted by number. */
const ErrorText ErrorTexts[] = {
    {260, "The file already exists"},
    {421, "The settings file cannot be found"},
    {544, "A database on a server cannot be compacted from here"},
    {546, "Item not found"},
    {549, "The note has been deleted"},
    {553, "The database is in use and cannot be compacted"},
    {572, "No notes of that kind were found"},
    {578, "The database has no such special note"},
    {582, "The note cannot be opened"},
    {1028, "No design element of that name was found"},
    {1029, "The text is not a number"},
    {1040, "The text is not a valid date or time"},
    {1041, "The time value is not valid"},
    {1042, "The format or the international settings are not valid"},
    {1043, "The text does not fit in the buffer"},
    {1044, "The number cannot be shown"},
    {1281, "The formula has a syntax error"},
    {1282, "The formula uses an unknown @function"},
    {1283, "The formula gives an @function the wrong number of arguments"},
    {1284, "The formula has a text constant without its closing quote"},
    {1285, "The formula needs a value here"},
    {1286, "The formula has misplaced text here: an operator or \";\" was expected"},
    {1287, "The formula is missing a closing parenthesis or bracket"},
    {1288, "The formula has an invalid number"},
    {1289, "The formula has a character that means nothing in a formula"},
    {1290, "The formula has an invalid date-time constant or keyword in brackets"},
    {1291, "The formula is nested too deeply"},
    {1292, "The compiled formula would be larger than 65535 bytes"},
    {1293, "The formula uses a keyword in the wrong place"},
    {1294, "The formula assigns to something that is not a name"},
    {1295, "The @function needs a field name as its argument"},
    {1296, "The formula is empty"},
    {1300, "The compiled formula is damaged"},
    {1301, "Invalid formula compute handle"},
    {1302, "A formula call was given a missing or invalid argument"},
    {1303, "The formula cannot read that note"},
    {1315, "The formula has no text"},
    {2597, "The port is not enabled"},
    {ERR_TEXT_NOT_FOUND, "The text was not found"},
    {ERR_TEXT_ARGUMENT, "A text or a result pointer is missing"},
    {ERR_TEXT_CHAR_TOO_LONG, "The character does not fit into the buffer"},
    {ERR_LIST_INDEX, "The list has no entry at that index"},
    {ERR_LIST_TOO_BIG, "The list would be larger than 65535 bytes"},
    {ERR_LIST_CORRUPT, "The list's entry count or lengths reach past its end"},
    {ERR_LIST_NO_ROOM, "The entry does not fit in the room made for the list"},
    {ERR_LIST_UNKNOWN_BLOCK, "The address is not that of a locked list made for entries"},
    {ERR_LIST_ARGUMENT, "Null pointer or invalid memory handle passed to a list function"},
};

}  // namespace

extern "C" WORD PcStringLoad(WORD module, STATUS number, char* buf, WORD size)
{
    if (!buf || size == 0)
        return 0;
    buf[0] = 0;
    if (module != 0)
        return 0;
    STATUS key = ERR(number);
    const ErrorText* end = ErrorTexts + sizeof ErrorTexts / sizeof ErrorTexts[0];
    const ErrorText* found =
        std::lower_bound(ErrorTexts, end, key, [](const ErrorText& e, STATUS n) { return e.number < n; });
    if (found == end || found->number != key)
        return 0;
    size_t length = std::min<size_t>(std::strlen(found->text), size - 1u);
    std::memcpy(buf, found->text, length);
    buf[length] = 0;
    return (WORD)length;
}
