/*
 * strings.cpp: the platform's string table: a text for every error number the engine returns and
 * for the numbers the class library makes up itself.
 */
#include <algorithm>
#include <cstring>

#include "pellum.h"

namespace {

// Pairs one error number with the text shown for it. The rows are constant data that PcStringLoad
// scans from the top, so they need no sorting and a new row may go anywhere in the table. If two
// rows held the same number, the earlier one would answer and the later one would never be
// reached.
struct ErrorText {
    // Must be in the form ERR() gives, since the lookup compares it with ERR(number) and not with
    // the raw status. A row holding anything else would never match.
    STATUS number;
    // A string literal, so it lives as long as the program and ends in a zero, which the strlen in
    // PcStringLoad relies on. Keep the texts to plain ASCII: a short buffer cuts them at a byte
    // count, which could otherwise split a character in two.
    const char* text;
};

/* One row per error number the engine returns (each area's numbers are in its platform header). */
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
    {ERR_COLL_NO_INDEX, "The view has no index yet"},
    {ERR_COLL_TOO_MANY_KEYS, "More lookup keys than the view has sorted columns"},
    {1028, "No design element of that name was found"},
    {1029, "The text is not a number"},
    {ERR_COLL_NO_COUNT, "The number of matching entries cannot be given"},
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
    {ERR_FT_NOT_INDEXED, "The database has no full-text index"},
    {ERR_FT_NOT_FOUND, "No documents were found"},
    {2597, "The port is not enabled"},
    {ERR_DB_NOT_FOUND, "The file or directory does not exist"},
    {ERR_DB_OUTSIDE, "The path leads out of the data directory"},
    {ERR_DB_BAD_HANDLE, "Invalid database handle"},
    {ERR_DB_BAD_PATH, "Invalid or too long database path"},
    {ERR_DB_TOO_MANY_OPEN, "Too many databases open"},
    {ERR_DB_NOT_DATABASE, "The file is not a database"},
    {ERR_DB_NULL_ARGUMENT, "A required argument is missing"},
    {ERR_MEM_INVALID_HANDLE, "Invalid memory handle"},
    {ERR_MEM_LOCKED, "Memory block is locked"},
    {ERR_MEM_TOO_LARGE, "Memory block would be larger than 65535 bytes"},
    {ERR_MEM_NO_HANDLES, "No memory handles are left"},
    {ERR_MEM_INSUFFICIENT, "Insufficient memory"},
    {ERR_MEM_NULL_ARGUMENT, "Null pointer passed to a memory function"},
    {ERR_ENV_SETTINGS_UNREADABLE, "The settings file cannot be read"},
    {ERR_ENV_SETTINGS_UNWRITABLE, "The settings file cannot be written"},
    {ERR_ENV_NOT_STARTED, "The platform has not been started"},
    {ERR_ENV_OTHER_SETTINGS_FILE, "The platform is already started with another settings file"},
    {ERR_ENV_BAD_NAME, "Invalid setting name"},
    {ERR_ENV_BAD_VALUE, "Invalid setting value"},
    {ERR_ENV_NULL_ARGUMENT, "A required argument is missing"},
    {ERR_ENV_USERNAME_TOO_LONG, "The user name is too long"},
    {ERR_NOT_SUMMARY, "The item cannot be kept in the summary"},
    {ERR_DB_STORAGE, "The database storage reported an unexpected error"},
    {ERR_DB_DAMAGED, "The database file is damaged"},
    {ERR_DB_BUSY, "The database is locked by another process"},
    {ERR_DB_FULL, "The disk is full"},
    {ERR_DB_NO_MEMORY, "Insufficient memory for the database"},
    {ERR_DB_READ_ONLY, "The database file cannot be written"},
    {ERR_DB_CANNOT_OPEN, "The database file cannot be opened"},
    {ERR_DB_IO, "The database file cannot be read or written"},
    {ERR_DB_TOO_BIG, "The value is too large for the database"},
    {ERR_DB_NEWER_VERSION, "The database was made by a newer version of the engine"},
    {ERR_DB_IS_DIRECTORY, "The handle names a directory, not a database"},
    {ERR_DB_INFO_TOO_LONG, "The database information does not fit in 127 bytes"},
    {ERR_DB_INFO_FIELD, "No such field of the database information, or a line break in its text"},
    {ERR_DB_IN_USE, "The database is open and cannot be deleted or replaced"},
    {ERR_OBJECT_NOT_FOUND, "No such object in the database"},
    {ERR_OBJECT_RANGE, "The range lies beyond the end of the object"},
    {ERR_OBJECT_TOO_LARGE, "The range is larger than a memory block"},
    {ERR_NOTE_INVALID_HANDLE, "Invalid note handle"},
    {ERR_NOTE_NULL_ARGUMENT, "Null pointer passed to a note function"},
    {ERR_NOTE_MEMBER, "No such note header member"},
    {ERR_ITEM_INVALID_BLOCK, "Invalid item block"},
    {ERR_ITEM_NAME, "The item name is empty or longer than 255 bytes"},
    {ERR_ITEM_TOO_LARGE, "The item value is larger than 65535 bytes"},
    {ERR_ITEM_VALUE, "The item value is shorter than its type word"},
    {ERR_ATTACH_FILE_OPEN, "The file to attach cannot be opened or read"},
    {ERR_ATTACH_FILE_WRITE, "The extracted file cannot be written"},
    {ERR_ATTACH_NOT_FILE, "The item is not a file attachment"},
    {ERR_ATTACH_TOO_LARGE, "The file is larger than 4 GB less one byte"},
    {ERR_ATTACH_NAME, "The attachment name is empty or too long"},
    {ERR_IDTABLE_INVALID_HANDLE, "Invalid ID table"},
    {ERR_IDTABLE_ID_SIZE, "ID tables hold 4-byte ids only"},
    {ERR_IDTABLE_NULL_ARGUMENT, "Null pointer passed to an ID table function"},
    {ERR_FOLDER_NOT_FOLDER, "The note is not a folder"},
    {ERR_COLL_INVALID_HANDLE, "Invalid collection handle"},
    {ERR_COLL_NULL_ARGUMENT, "Null pointer passed to a collection function"},
    {ERR_COLL_NOT_VIEW, "The note is not a view or folder"},
    {ERR_COLL_BAD_DESIGN, "The stored view design is damaged"},
    {ERR_COLL_BAD_KEYS, "The lookup keys are damaged"},
    {ERR_COLL_TOO_MANY, "Too many collections are open"},
    {ERR_COLL_DATABASE, "The view and its documents must be in one database"},
    {ERR_COLL_BAD_INDEX, "The stored index of the view is damaged"},
    {ERR_FOLDER_NAME, "The folder name is empty, too long or contains a line break"},
    {ERR_FOLDER_INTO_ITSELF, "A folder cannot be moved under itself"},
    {ERR_REPL_NOT_REPLICAS, "The databases are not replicas of each other"},
    {ERR_REPL_DISABLED, "Replication is disabled for the database"},
    {ERR_FT_QUERY, "The full-text query is malformed"},
    {ERR_FT_CASE_SENSITIVE, "A case-sensitive full-text index is not available"},
    {ERR_FT_STOPWORD_FILE, "The stop-word file cannot be read"},
    {ERR_FT_INVALID_HANDLE, "Invalid full-text search handle"},
    {ERR_FT_ARGUMENT, "Missing or invalid argument to a full-text call"},
    {ERR_FT_WILDCARD_TOO_BROAD, "A wildcard of the full-text query matches too many words"},
    {ERR_ACL_ARGUMENT, "Invalid access control list argument"},
    {ERR_ACL_CORRUPT, "The access control list is damaged"},
    {ERR_ACL_EXISTS, "The access control list already has an entry of that name"},
    {ERR_ACL_NOT_FOUND, "No such access control list entry"},
    {ERR_ID_NO_ID_FILE, "No ID file is set up for this session (setting \"KeyFilename\")"},
    {ERR_ID_NOT_FOUND, "The ID file cannot be read"},
    {ERR_ID_DAMAGED, "The file is not an ID file or is damaged"},
    {ERR_ID_NO_PASSWORD, "The ID file needs a password (PELLUM_ID_PASSWORD)"},
    {ERR_ID_BAD_PASSWORD, "Wrong password for the ID file"},
    {ERR_ID_WRITE, "The ID file cannot be written"},
    {ERR_ID_CRYPTO, "A cryptographic operation failed"},
    {ERR_ID_NULL_ARGUMENT, "Null pointer passed to an identity function"},
    {ERR_NOTE_NOT_SIGNED, "The note is not signed"},
    {ERR_NOTE_BAD_SIGNATURE, "The note has been changed since it was signed"},
    {ERR_NOTE_NOT_SEALED, "The note is not encrypted"},
    {ERR_NOTE_NO_KEY, "The note is not encrypted for this user"},
    {ERR_NOTE_SEAL_DAMAGED, "An encrypted item or key of the note is damaged"},
    {ERR_NOTE_ALREADY_SEALED, "The note holds encrypted items; decrypt it first"},
    {ERR_ID_UNKNOWN_READER, "No public key is known for a reader of the note"},
    {ERR_ID_BAD_OPTION, "Invalid encryption option"},
    {ERR_SERVER_NOT_RESPONDING, "Server not responding"},
    {ERR_SERVER_NAME, "Invalid server name"},
    {ERR_NET_BAD_ARGUMENT, "Missing or invalid argument"},
    {ERR_NET_PORT_TOO_LONG, "The port name is longer than 31 bytes"},
    {ERR_NET_PATH_TOO_LONG, "The network path or one of its parts is too long"},
    {ERR_NET_PATH_INVALID, "Invalid network path"},
    {ERR_NAME_INVALID, "Invalid hierarchical name"},
    {ERR_NAME_TOO_LONG, "The name does not fit into the buffer"},
    {ERR_SERVER_COMMAND, "Missing console command"},
    {ERR_SERVER_LIST_TOO_LONG, "The server list does not fit into a memory block"},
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

// Copies the text for an error number into the caller's buffer and returns its length without the
// closing zero. A return of 0 means that no text was given: no buffer, a module other than 0, or a
// number without a row. A text longer than the buffer is cut and not refused, so a caller that
// needs the whole text must bring enough room. The function changes nothing but the buffer.
extern "C" WORD PcStringLoad(WORD module, STATUS number, char* buf, WORD size)
{
    // This test has to come first. The next statement writes a byte, and the length computed
    // further down subtracts 1 from size; with a size of 0 that subtraction would wrap to a huge
    // unsigned number and the copy would no longer be bounded by the buffer.
    if (!buf || size == 0)
        return 0;
    // From here on every return leaves a valid string in the buffer. A caller that ignores the
    // result of 0 then shows an empty text and not whatever the buffer held before.
    buf[0] = 0;
    // The table belongs to module 0 alone. Any other module gets the empty string, even when its
    // number happens to equal one of the rows.
    if (module != 0)
        return 0;
    // The status is reduced by ERR() once, before the loop, so that all rows are compared with the
    // same key. The number as passed in is not used again.
    STATUS key = ERR(number);
    // Stays null when the loop runs out of rows, which is how an unknown number is told from a
    // known one afterwards.
    const ErrorText* found = nullptr;
    // A plain linear search: a text is wanted when something has failed, and the table is short.
    // Changing it to a binary search would first require the rows to be sorted by number, which
    // nothing here ensures.
    for (const ErrorText& row : ErrorTexts)
        if (row.number == key) {
            // Keeping the address of the row is sound because the loop variable is a reference
            // into the static table. Were the loop to copy each row, the pointer would dangle as
            // soon as the loop ended.
            found = &row;
            break;
        }
    // An unknown number is reported only by the 0 and the empty buffer; no substitute text is made
    // up, so the caller decides what to show in its place.
    if (!found)
        return 0;
    // One byte is kept back for the closing zero. For "Item not found" (14 bytes) and a size of
    // 10, the smaller of 14 and 9 is taken, so "Item not " is copied and 9 is returned. With a
    // size of 1 the length is 0 and only the zero is stored. The template argument is spelled out
    // because the two operands have different types, from which std::min could not deduce one.
    size_t length = std::min<size_t>(std::strlen(found->text), size - 1u);
    // Copies the characters without a terminator, because a cut text has none at this point.
    std::memcpy(buf, found->text, length);
    // The index is at most size - 1, the last byte of the buffer, thanks to the bound on length
    // above.
    buf[length] = 0;
    // The cast loses nothing: length is below size, which is itself a WORD.
    return (WORD)length;
}
