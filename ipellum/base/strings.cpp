/*
 * strings.cpp: the platform's string table: a text for every error number the engine returns and
 * for the numbers the class library makes up itself. The table is the one place that ties a
 * number to its meaning; the build refuses two rows with one number.
 */
#include <algorithm>
#include <cstring>

#include "pclibrary.h"
#include "pellum.h"
#include "statuses.h"

namespace ipellum {

namespace {

// Builds one table row from a macro of the platform headers. The first use of the argument expands
// to the number, while # keeps the spelling as written, so number and name cannot drift apart.
// Passing the argument through a second helper macro would expand it first, and the name would
// then hold digits instead of the ERR_ word. A misspelled macro does not compile. The definition
// is dropped again right after the table.
#define STATUS_TEXT(macro, text) StatusText{(macro), #macro, (text)}

/* One row per status number, grouped by area (each area's macros are in its platform header). */
constexpr StatusText kStatusTexts[] = {
    STATUS_TEXT(ERR_EXISTS, "The file already exists"),
    STATUS_TEXT(ERR_ENV_NO_SETTINGS_FILE, "The settings file cannot be found"),
    STATUS_TEXT(ERR_COMPACT_REMOTE, "A database on a server cannot be compacted from here"),
    STATUS_TEXT(ERR_ITEM_NOT_FOUND, "Item not found"),
    STATUS_TEXT(ERR_NOTE_DELETED, "The note has been deleted"),
    STATUS_TEXT(ERR_COMPACT_IN_USE, "The database is in use and cannot be compacted"),
    STATUS_TEXT(ERR_NO_MODIFIED_NOTES, "No notes of that kind were found"),
    STATUS_TEXT(ERR_SPECIAL_ID, "The database has no such special note"),
    STATUS_TEXT(ERR_NOTE_NOT_FOUND, "The note cannot be opened"),
    STATUS_TEXT(ERR_COLL_NO_INDEX, "The view has no index yet"),
    STATUS_TEXT(ERR_COLL_TOO_MANY_KEYS, "More lookup keys than the view has sorted columns"),
    STATUS_TEXT(ERR_NOT_FOUND, "Nothing of that name or key was found"),
    STATUS_TEXT(ERR_NUMBER_TEXT, "The text is not a number"),
    STATUS_TEXT(ERR_COLL_NO_COUNT, "The number of matching entries cannot be given"),
    STATUS_TEXT(ERR_TIME_TEXT, "The text is not a valid date or time"),
    STATUS_TEXT(ERR_TIME_STAMP, "The time value is not valid"),
    STATUS_TEXT(ERR_TEXT_FORMAT, "The format or the international settings are not valid"),
    STATUS_TEXT(ERR_TEXT_BUFFER, "The text does not fit in the buffer"),
    STATUS_TEXT(ERR_NUMBER_VALUE, "The number cannot be shown"),
    STATUS_TEXT(ERR_FORMULA_COMPILATION, "The formula has a syntax error"),
    STATUS_TEXT(ERR_FORMULA_UNKNOWN_FUNCTION, "The formula uses an unknown @function"),
    STATUS_TEXT(ERR_FORMULA_ARGUMENT_COUNT, "The formula gives an @function the wrong number of arguments"),
    STATUS_TEXT(ERR_FORMULA_UNTERMINATED_TEXT, "The formula has a text constant without its closing quote"),
    STATUS_TEXT(ERR_FORMULA_OPERAND_EXPECTED, "The formula needs a value here"),
    STATUS_TEXT(ERR_FORMULA_UNEXPECTED, "The formula has misplaced text here: an operator or \";\" was expected"),
    STATUS_TEXT(ERR_FORMULA_PARENTHESIS, "The formula is missing a closing parenthesis or bracket"),
    STATUS_TEXT(ERR_FORMULA_BAD_NUMBER, "The formula has an invalid number"),
    STATUS_TEXT(ERR_FORMULA_BAD_CHARACTER, "The formula has a character that means nothing in a formula"),
    STATUS_TEXT(ERR_FORMULA_BAD_TIME, "The formula has an invalid date-time constant or keyword in brackets"),
    STATUS_TEXT(ERR_FORMULA_TOO_DEEP, "The formula is nested too deeply"),
    STATUS_TEXT(ERR_FORMULA_TOO_LONG, "The compiled formula would be larger than 65535 bytes"),
    STATUS_TEXT(ERR_FORMULA_KEYWORD, "The formula uses a keyword in the wrong place"),
    STATUS_TEXT(ERR_FORMULA_ASSIGNMENT, "The formula assigns to something that is not a name"),
    STATUS_TEXT(ERR_FORMULA_FIELD_NAME, "The @function needs a field name as its argument"),
    STATUS_TEXT(ERR_FORMULA_EMPTY, "The formula is empty"),
    STATUS_TEXT(ERR_FORMULA_BAD_CODE, "The compiled formula is damaged"),
    STATUS_TEXT(ERR_FORMULA_BAD_HANDLE, "Invalid formula compute handle"),
    STATUS_TEXT(ERR_FORMULA_ARGUMENT, "A formula call was given a missing or invalid argument"),
    STATUS_TEXT(ERR_FORMULA_NO_NOTE, "The formula cannot read that note"),
    STATUS_TEXT(ERR_FORMULA_SIDE_EFFECT,
                "A formula of a view, a selection or a search may not change settings or files"),
    STATUS_TEXT(ERR_FORMULA_NO_TEXT, "The formula has no text"),
    STATUS_TEXT(ERR_FT_NOT_INDEXED, "The database has no full-text index"),
    STATUS_TEXT(ERR_FT_NOT_FOUND, "No documents were found"),
    STATUS_TEXT(ERR_PORT_DISABLED, "The port is not enabled"),
    STATUS_TEXT(ERR_DB_NOT_FOUND, "The file or directory does not exist"),
    STATUS_TEXT(ERR_DB_OUTSIDE, "The path leads out of the data directory"),
    STATUS_TEXT(ERR_DB_BAD_HANDLE, "Invalid database handle"),
    STATUS_TEXT(ERR_DB_BAD_PATH, "Invalid or too long database path"),
    STATUS_TEXT(ERR_DB_TOO_MANY_OPEN, "Too many databases open"),
    STATUS_TEXT(ERR_DB_NOT_DATABASE, "The file is not a database"),
    STATUS_TEXT(ERR_DB_NULL_ARGUMENT, "A required argument is missing"),
    STATUS_TEXT(ERR_MEM_INVALID_HANDLE, "Invalid memory handle"),
    STATUS_TEXT(ERR_MEM_LOCKED, "Memory block is locked"),
    STATUS_TEXT(ERR_MEM_TOO_LARGE, "Memory block would be larger than 65535 bytes"),
    STATUS_TEXT(ERR_MEM_NO_HANDLES, "No memory handles are left"),
    STATUS_TEXT(ERR_MEM_INSUFFICIENT, "Insufficient memory"),
    STATUS_TEXT(ERR_MEM_NULL_ARGUMENT, "Null pointer passed to a memory function"),
    STATUS_TEXT(ERR_ENV_SETTINGS_UNREADABLE, "The settings file cannot be read"),
    STATUS_TEXT(ERR_ENV_SETTINGS_UNWRITABLE, "The settings file cannot be written"),
    STATUS_TEXT(ERR_ENV_NOT_STARTED, "The platform has not been started"),
    STATUS_TEXT(ERR_ENV_OTHER_SETTINGS_FILE, "The platform is already started with another settings file"),
    STATUS_TEXT(ERR_ENV_BAD_NAME, "Invalid setting name"),
    STATUS_TEXT(ERR_ENV_BAD_VALUE, "Invalid setting value"),
    STATUS_TEXT(ERR_ENV_NULL_ARGUMENT, "A required argument is missing"),
    STATUS_TEXT(ERR_ENV_USERNAME_TOO_LONG, "The user name is too long"),
    STATUS_TEXT(ERR_ENV_FILE_NOT_REGULAR, "The file named is a device, a pipe or a directory, not a regular file"),
    STATUS_TEXT(ERR_ENV_FILE_TOO_LARGE, "The file named is too large to be read"),
    STATUS_TEXT(ERR_ENV_SETTINGS_NUL, "A line of the settings file holds a NUL byte"),
    STATUS_TEXT(ERR_NOT_SUMMARY, "The item cannot be kept in the summary"),
    STATUS_TEXT(ERR_DB_STORAGE, "The database storage reported an unexpected error"),
    STATUS_TEXT(ERR_DB_DAMAGED, "The database file is damaged"),
    STATUS_TEXT(ERR_DB_BUSY, "The database is locked by another process"),
    STATUS_TEXT(ERR_DB_FULL, "The disk is full"),
    STATUS_TEXT(ERR_DB_NO_MEMORY, "Insufficient memory for the database"),
    STATUS_TEXT(ERR_DB_READ_ONLY, "The database file cannot be written"),
    STATUS_TEXT(ERR_DB_CANNOT_OPEN, "The database file cannot be opened"),
    STATUS_TEXT(ERR_DB_IO, "The database file cannot be read or written"),
    STATUS_TEXT(ERR_DB_TOO_BIG, "The value is too large for the database"),
    STATUS_TEXT(ERR_DB_NEWER_VERSION, "The database was made by a newer version of the engine"),
    STATUS_TEXT(ERR_DB_IS_DIRECTORY, "The handle names a directory, not a database"),
    STATUS_TEXT(ERR_DB_INFO_TOO_LONG, "The database information does not fit in 127 bytes"),
    STATUS_TEXT(ERR_DB_INFO_FIELD, "No such field of the database information, or a line break in its text"),
    STATUS_TEXT(ERR_DB_IN_USE, "The database is open and cannot be deleted or replaced"),
    STATUS_TEXT(ERR_DB_REPLACE_NOT_DATABASE, "The file to be replaced is not a database of the engine"),
    STATUS_TEXT(ERR_DB_NAME_CONTROL, "The database name holds a control character"),
    STATUS_TEXT(ERR_OBJECT_NOT_FOUND, "No such object in the database"),
    STATUS_TEXT(ERR_OBJECT_RANGE, "The range lies beyond the end of the object"),
    STATUS_TEXT(ERR_OBJECT_TOO_LARGE, "The range is larger than a memory block"),
    STATUS_TEXT(ERR_NOTE_INVALID_HANDLE, "Invalid note handle"),
    STATUS_TEXT(ERR_NOTE_NULL_ARGUMENT, "Null pointer passed to a note function"),
    STATUS_TEXT(ERR_NOTE_MEMBER, "No such note header member"),
    STATUS_TEXT(ERR_ITEM_INVALID_BLOCK, "Invalid item block"),
    STATUS_TEXT(ERR_ITEM_NAME, "The item name is empty or longer than 255 bytes"),
    STATUS_TEXT(ERR_ITEM_TOO_LARGE, "The item value is larger than 65535 bytes"),
    STATUS_TEXT(ERR_ITEM_VALUE, "The item value is shorter than its type word"),
    STATUS_TEXT(ERR_NOTE_CONFLICT, "The note has been changed by someone else since it was opened"),
    STATUS_TEXT(ERR_ATTACH_FILE_OPEN, "The file to attach cannot be opened or read"),
    STATUS_TEXT(ERR_ATTACH_FILE_WRITE, "The extracted file cannot be written"),
    STATUS_TEXT(ERR_ATTACH_NOT_FILE, "The item is not a file attachment"),
    STATUS_TEXT(ERR_ATTACH_TOO_LARGE, "The file is larger than 4 GB less one byte"),
    STATUS_TEXT(ERR_ATTACH_NAME, "The attachment name is empty or too long"),
    STATUS_TEXT(ERR_ATTACH_NOT_REGULAR, "The extraction target exists and is not a regular file"),
    STATUS_TEXT(ERR_IDTABLE_INVALID_HANDLE, "Invalid ID table"),
    STATUS_TEXT(ERR_IDTABLE_ID_SIZE, "ID tables hold 4-byte ids only"),
    STATUS_TEXT(ERR_IDTABLE_NULL_ARGUMENT, "Null pointer passed to an ID table function"),
    STATUS_TEXT(ERR_FOLDER_NOT_FOLDER, "The note is not a folder"),
    STATUS_TEXT(ERR_COLL_INVALID_HANDLE, "Invalid collection handle"),
    STATUS_TEXT(ERR_COLL_NULL_ARGUMENT, "Null pointer passed to a collection function"),
    STATUS_TEXT(ERR_COLL_NOT_VIEW, "The note is not a view or folder"),
    STATUS_TEXT(ERR_COLL_BAD_DESIGN, "The stored view design is damaged"),
    STATUS_TEXT(ERR_COLL_BAD_KEYS, "The lookup keys are damaged"),
    STATUS_TEXT(ERR_COLL_TOO_MANY, "Too many collections are open"),
    STATUS_TEXT(ERR_COLL_DATABASE, "A folder and the documents it shows must be in one database"),
    STATUS_TEXT(ERR_COLL_BAD_INDEX, "The stored index of the view is damaged"),
    STATUS_TEXT(ERR_COLL_SPECIAL_ROOM, "The translated column value does not fit its buffer"),
    STATUS_TEXT(ERR_FOLDER_NAME, "The folder name is empty, too long or contains a line break"),
    STATUS_TEXT(ERR_FOLDER_INTO_ITSELF, "A folder cannot be moved under itself"),
    STATUS_TEXT(ERR_REPL_NOT_REPLICAS, "The databases are not replicas of each other"),
    STATUS_TEXT(ERR_REPL_DISABLED, "Replication is disabled for the database"),
    STATUS_TEXT(ERR_FT_QUERY, "The full-text query is malformed"),
    STATUS_TEXT(ERR_FT_CASE_SENSITIVE, "A case-sensitive full-text index is not available"),
    STATUS_TEXT(ERR_FT_STOPWORD_FILE, "The stop-word file cannot be read"),
    STATUS_TEXT(ERR_FT_INVALID_HANDLE, "Invalid full-text search handle"),
    STATUS_TEXT(ERR_FT_ARGUMENT, "Missing or invalid argument to a full-text call"),
    STATUS_TEXT(ERR_FT_WILDCARD_TOO_BROAD, "A wildcard of the full-text query matches too many words"),
    STATUS_TEXT(ERR_ACL_ARGUMENT, "Invalid access control list argument"),
    STATUS_TEXT(ERR_ACL_CORRUPT, "The access control list is damaged"),
    STATUS_TEXT(ERR_ACL_EXISTS, "The access control list already has an entry of that name"),
    STATUS_TEXT(ERR_ACL_NOT_FOUND, "No such access control list entry"),
    STATUS_TEXT(ERR_ACL_NO_ENTRY, "No such entry or role in the access control list"),
    STATUS_TEXT(ERR_ACL_NO_ACCESS, "You are not authorized to access the database"),
    STATUS_TEXT(ERR_ACL_CANNOT_READ, "You are not authorized to read documents of this database"),
    STATUS_TEXT(ERR_ACL_CANNOT_CREATE, "You are not authorized to create documents in this database"),
    STATUS_TEXT(ERR_ACL_CANNOT_CHANGE, "You are not authorized to change this document"),
    STATUS_TEXT(ERR_ACL_CANNOT_DELETE, "You are not authorized to delete this document"),
    STATUS_TEXT(ERR_ACL_CANNOT_DESIGN, "You are not authorized to change the design of this database"),
    STATUS_TEXT(ERR_ACL_CANNOT_MANAGE, "You are not authorized to change the access control list"),
    STATUS_TEXT(ERR_ACL_CANNOT_AGENT, "You are not authorized to create personal agents in this database"),
    STATUS_TEXT(ERR_ACL_CANNOT_FOLDER, "You are not authorized to create personal folders or views in this database"),
    STATUS_TEXT(ERR_ACL_CANNOT_SHARED, "You are not authorized to create shared folders or views in this database"),
    STATUS_TEXT(ERR_ACL_CANNOT_SCRIPT, "You are not authorized to create script code in this database"),
    STATUS_TEXT(ERR_ACL_CANNOT_ADMINISTER, "You are not authorized to delete, compact or change the settings of this database"),
    STATUS_TEXT(ERR_LIBRARY_NOT_FOUND, "The filter library cannot be found"),
    STATUS_TEXT(ERR_LIBRARY_NOT_REGULAR, "The filter library is not a regular file"),
    STATUS_TEXT(ERR_LIBRARY_LOAD, "The filter library cannot be loaded"),
    STATUS_TEXT(ERR_LIBRARY_NO_ENTRY, "The filter library has no entry point"),
    STATUS_TEXT(ERR_LIBRARY_ARGUMENT, "Null pointer passed to a filter library function"),
    STATUS_TEXT(ERR_FILTER_NOT_REGULAR, "The file to import or export is not a regular file"),
    STATUS_TEXT(ERR_FILTER_TOO_LARGE, "The file is too large for the filter"),
    STATUS_TEXT(ERR_FILTER_FILE, "The filter cannot read its input file"),
    STATUS_TEXT(ERR_FILTER_WRITE, "The filter cannot write its output file"),
    STATUS_TEXT(ERR_FILTER_FORMAT, "The exchange file is not rich text"),
    STATUS_TEXT(ERR_QUEUE_EMPTY, "The message queue is empty"),
    STATUS_TEXT(ERR_QUEUE_NOT_FOUND, "There is no message queue of that name"),
    STATUS_TEXT(ERR_QUEUE_EXISTS, "A message queue of that name is in use"),
    STATUS_TEXT(ERR_QUEUE_FULL, "The message queue is full"),
    STATUS_TEXT(ERR_QUEUE_QUIT, "The message queue has been asked to quit"),
    STATUS_TEXT(ERR_QUEUE_BAD_HANDLE, "Not the handle of an open message queue"),
    STATUS_TEXT(ERR_QUEUE_BAD_NAME, "Invalid message queue name"),
    STATUS_TEXT(ERR_QUEUE_BUFFER, "The message is longer than the buffer"),
    STATUS_TEXT(ERR_QUEUE_DAMAGED, "The message queue file is damaged"),
    STATUS_TEXT(ERR_QUEUE_IO, "The message queue file cannot be made or read"),
    STATUS_TEXT(ERR_QUEUE_NULL_ARGUMENT, "Null pointer passed to a message queue function"),
    STATUS_TEXT(ERR_ADDIN_TABLE, "The add-in table of the data directory cannot be used"),
    STATUS_TEXT(ERR_LOG_BAD_HANDLE, "Not the handle of an open log entry"),
    STATUS_TEXT(ERR_LOG_BAD_FIELD, "Invalid log field name"),
    STATUS_TEXT(ERR_LOG_NULL_ARGUMENT, "Null pointer passed to a log function"),
    STATUS_TEXT(ERR_LOG_BAD_NAME, "A log entry needs a name"),
    STATUS_TEXT(ERR_CERT_BAD_CONTEXT, "Not an open certifier"),
    STATUS_TEXT(ERR_CERT_NOT_CERTIFIER, "The ID file is not a certifier's"),
    STATUS_TEXT(ERR_CERT_DAMAGED, "A certificate is damaged"),
    STATUS_TEXT(ERR_CERT_FOREIGN, "The certificate was not issued for this ID file, or not by this certifier"),
    STATUS_TEXT(ERR_CERT_EXPIRED, "The certificate of the ID file has expired"),
    STATUS_TEXT(ERR_REG_PASSWORD_SHORT, "The password is shorter than the registration requires"),
    STATUS_TEXT(ERR_REG_BAD_ARGUMENT, "Invalid or missing registration argument"),
    STATUS_TEXT(ERR_CERT_UNTRUSTED, "The signer was certified by no certifier this ID trusts"),
    STATUS_TEXT(ERR_REG_BAD_NAME, "The name to register is not a valid name"),
    STATUS_TEXT(ERR_IDFILE_BAD_PROPERTY, "No such ID file property"),
    STATUS_TEXT(ERR_IDFILE_BUFFER, "The ID file property does not fit the buffer"),
    STATUS_TEXT(ERR_ID_NO_ID_FILE, "No ID file is set up for this session (setting \"KeyFilename\")"),
    STATUS_TEXT(ERR_ID_NOT_FOUND, "The ID file cannot be read"),
    STATUS_TEXT(ERR_ID_DAMAGED, "The file is not an ID file or is damaged"),
    STATUS_TEXT(ERR_ID_NO_PASSWORD, "The ID file needs a password (PELLUM_ID_PASSWORD)"),
    STATUS_TEXT(ERR_ID_BAD_PASSWORD, "Wrong password for the ID file"),
    STATUS_TEXT(ERR_ID_WRITE, "The ID file cannot be written"),
    STATUS_TEXT(ERR_ID_CRYPTO, "A cryptographic operation failed"),
    STATUS_TEXT(ERR_ID_NULL_ARGUMENT, "Null pointer passed to an identity function"),
    STATUS_TEXT(ERR_NOTE_NOT_SIGNED, "The note is not signed"),
    STATUS_TEXT(ERR_NOTE_BAD_SIGNATURE, "The note has been changed since it was signed"),
    STATUS_TEXT(ERR_NOTE_NOT_SEALED, "The note is not encrypted"),
    STATUS_TEXT(ERR_NOTE_NO_KEY, "The note is not encrypted for this user"),
    STATUS_TEXT(ERR_NOTE_SEAL_DAMAGED, "An encrypted item or key of the note is damaged"),
    STATUS_TEXT(ERR_NOTE_ALREADY_SEALED, "The note holds encrypted items; decrypt it first"),
    STATUS_TEXT(ERR_ID_UNKNOWN_READER, "No public key is known for a reader of the note"),
    STATUS_TEXT(ERR_ID_BAD_OPTION, "Invalid encryption option"),
    STATUS_TEXT(ERR_MAIL_NOT_ROUTER, "The database is not a mail router database"),
    STATUS_TEXT(ERR_MAIL_NULL_ARGUMENT, "Null pointer passed to a mail function"),
    STATUS_TEXT(ERR_MAIL_NAME_NOT_FOUND, "No person or group of that name is in the address books"),
    STATUS_TEXT(ERR_MAIL_NO_MAIL_FILE, "The person's address-book entry names no mail database"),
    STATUS_TEXT(ERR_MAIL_BAD_TARGET, "The mail database named lies outside its server or is a mail router database"),
    STATUS_TEXT(ERR_MAIL_GROUP_TOO_DEEP, "The group holds groups nested too deeply to be expanded"),
    STATUS_TEXT(ERR_AGENT_BAD_HANDLE, "The agent or run context handle is not valid"),
    STATUS_TEXT(ERR_AGENT_NOT_AGENT, "The note is not an agent"),
    STATUS_TEXT(ERR_AGENT_DAMAGED, "The agent's stored settings or action are damaged"),
    STATUS_TEXT(ERR_AGENT_QUERY, "The agent's stored search criteria are damaged"),
    STATUS_TEXT(ERR_AGENT_SCRIPT, "Script agents cannot run: the engine has no script interpreter"),
    STATUS_TEXT(ERR_AGENT_JAVA, "Java agents cannot run: the engine has no Java virtual machine"),
    STATUS_TEXT(ERR_AGENT_DOCUMENTS, "The agent's documents option is not known"),
    STATUS_TEXT(ERR_AGENT_DEPTH, "Agents run one another too deeply or in a circle"),
    STATUS_TEXT(ERR_AGENT_NOT_FOUND, "No agent of that name is in the database"),
    STATUS_TEXT(ERR_AGENT_OUTPUT_MODE, "The output mode is not valid"),
    STATUS_TEXT(ERR_AGENT_OTHER_DATABASE, "The document handed to the run is not of the agent's database"),
    STATUS_TEXT(ERR_ACTION_NOT_PERFORMED, "The simple action cannot be performed"),
    STATUS_TEXT(ERR_ACTION_LIST_DAMAGED, "The list of simple actions is damaged"),
    STATUS_TEXT(ERR_ACTION_KIND_UNKNOWN, "The list holds a kind of simple action that cannot be performed"),
    STATUS_TEXT(ERR_ACTION_AGENT_LOOP, "The agent named would run inside itself"),
    STATUS_TEXT(ERR_ACTION_AGENT_TOO_DEEP, "Agents run one another more deeply than allowed"),
    STATUS_TEXT(ERR_ACTION_NO_AGENT_RUNNER, "No agent can be run from this list of simple actions"),
    STATUS_TEXT(ERR_ACTION_AGENT_NOT_FOUND, "The agent named by the simple action does not exist"),
    STATUS_TEXT(ERR_ACTION_NOT_SAVED, "The document must be saved before this simple action can be performed"),
    STATUS_TEXT(ERR_ACTION_FOLDER_NOT_FOUND, "The folder named by the simple action does not exist"),
    STATUS_TEXT(ERR_ACTION_NO_RECIPIENTS, "The message of the simple action has no recipients"),
    STATUS_TEXT(ERR_ACTION_FIELD, "The field of the simple action cannot take its value"),
    STATUS_TEXT(ERR_ACTION_FORMULA, "The formula of the simple action ended with an error"),
    STATUS_TEXT(ERR_ACTION_OPERATOR, "The field value of the simple action has an operator no action performs"),
    STATUS_TEXT(ERR_ACTION_GATHER, "The newsletter gathers more documents than the one it runs on"),
    STATUS_TEXT(ERR_ACTION_VIEW_NOT_FOUND, "The view named by the newsletter does not exist"),
    STATUS_TEXT(ERR_MAIL_BAD_INTERVAL, "The free-time interval or duration is not valid"),
    STATUS_TEXT(ERR_COMPOUND_HANDLE, "Invalid compound text handle"),
    STATUS_TEXT(ERR_COMPOUND_ARGUMENT, "Null pointer or invalid argument passed to a compound text function"),
    STATUS_TEXT(ERR_COMPOUND_STYLE, "No paragraph style of that id was defined"),
    STATUS_TEXT(ERR_SERVER_NOT_RESPONDING, "Server not responding"),
    STATUS_TEXT(ERR_SERVER_NAME, "Invalid server name"),
    STATUS_TEXT(ERR_NET_BAD_ARGUMENT, "Missing or invalid argument"),
    STATUS_TEXT(ERR_NET_PORT_TOO_LONG, "The port name is longer than 31 bytes"),
    STATUS_TEXT(ERR_NET_PATH_TOO_LONG, "The network path or one of its parts is too long"),
    STATUS_TEXT(ERR_NET_PATH_INVALID, "Invalid network path"),
    STATUS_TEXT(ERR_NAME_INVALID, "Invalid hierarchical name"),
    STATUS_TEXT(ERR_NAME_TOO_LONG, "The name does not fit into the buffer"),
    STATUS_TEXT(ERR_SERVER_COMMAND, "Missing console command"),
    STATUS_TEXT(ERR_SERVER_LIST_TOO_LONG, "The server list does not fit into a memory block"),
    STATUS_TEXT(ERR_TEXT_NOT_FOUND, "The text was not found"),
    STATUS_TEXT(ERR_TEXT_ARGUMENT, "A text or a result pointer is missing"),
    STATUS_TEXT(ERR_TEXT_CHAR_TOO_LONG, "The character does not fit into the buffer"),
    STATUS_TEXT(ERR_LIST_INDEX, "The list has no entry at that index"),
    STATUS_TEXT(ERR_LIST_TOO_BIG, "The list would be larger than 65535 bytes"),
    STATUS_TEXT(ERR_LIST_CORRUPT, "The list's entry count or lengths reach past its end"),
    STATUS_TEXT(ERR_LIST_NO_ROOM, "The entry does not fit in the room made for the list"),
    STATUS_TEXT(ERR_LIST_UNKNOWN_BLOCK, "The address is not that of a locked list made for entries"),
    STATUS_TEXT(ERR_LIST_ARGUMENT, "Null pointer or invalid memory handle passed to a list function"),
};

#undef STATUS_TEXT

// Proves at compile time what PcStringLoad relies on: each row's number is nonzero, is left
// unchanged by ERR, and occurs once. It goes through the rows by index and compares each with the
// ones after it, so the rows may stand in any order and a new one can be added beside its area. It
// is constexpr because the static_assert below must evaluate it; nothing here can depend on
// run-time data.
constexpr bool NumbersAreUnique()
{
    // The work grows with the square of the table: 200 rows make 200 * 199 / 2 = 19900
    // comparisons. They cost compile time only, but compilers put a limit on the steps of one
    // constant evaluation, which matters if the table grows many times over.
    for (size_t i = 0; i < std::size(kStatusTexts); ++i) {
        // PcStringLoad reduces the number it is given with ERR before it compares. A row whose
        // number ERR alters could therefore not be found under its own number: the key would be
        // the reduced value and the row the unreduced one. Zero is refused as well, because a
        // number with nothing left after ERR would otherwise be answered with an error sentence.
        if (kStatusTexts[i].number == 0 || kStatusTexts[i].number != ERR(kStatusTexts[i].number))
            return false;
        // Starting at i + 1 visits each pair once and keeps a row from being compared with itself,
        // which would always look like a duplicate. With three rows the pairs are (0,1), (0,2) and
        // (1,2); for the last row the inner loop does not run at all.
        for (size_t j = i + 1; j < std::size(kStatusTexts); ++j)
            if (kStatusTexts[i].number == kStatusTexts[j].number)
                return false;
    }
    // Reached only when no row and no pair was refused, so an empty set of conflicts is the one
    // way to get true.
    return true;
}
// Stops the build when the check fails, so a clash is found before any caller can get the wrong
// sentence. The message does not say which rows are at fault: look first at the row added last,
// and at whether its macro has the value of an existing one or carries bits that ERR removes. The
// rows of kNames in PcStringLoad are not covered by this check.
static_assert(NumbersAreUnique(), "every status number has one meaning: two rows share a number, or one is not an error number");

}  // namespace

// The way for other source files to reach the table, which has internal linkage in the unnamed
// namespace. It hands out the status rows with their macro names, which PcStringLoad itself does
// not use; the texts that are no status, kept inside PcStringLoad, are not among them. The rows
// are grouped by area and nothing checks for numeric order, so a caller must scan them and not
// search by halves.
std::span<const StatusText> StatusTexts()
{
    // The array converts to a span, a pointer and a length, without copying a row. The table and
    // the string literals it points to last as long as the program, so the span and the texts
    // reached through it may be kept and need no release.
    return kStatusTexts;
}

}  // namespace ipellum

// Copies the text for a number into the caller's buffer, cut to fit and always terminated once the
// arguments allow a write, and returns its length without the terminator. It reduces the number
// with ERR, looks through the status table, then through the few names that are no status. The
// result 0 has several causes: no usable buffer, a module other than 0, an unknown number, or a
// buffer with room for the terminator alone. It keeps no state between calls.
extern "C" WORD PcStringLoad(WORD module, STATUS number, char* buf, WORD size)
{
    // Must come before the first write. A size of 0 leaves no room even for the terminator, and it
    // would also make the size - 1u further down wrap round to a huge value, so that the copy
    // would no longer be limited by the buffer.
    if (!buf || size == 0)
        return 0;
    // Done before the module and the number are looked at, so that each later return of 0 leaves
    // an empty string. A caller that shows the buffer without testing the result then prints
    // nothing, and not whatever the buffer held before.
    buf[0] = 0;
    // The tables here belong to module 0 alone. Another module's numbers may coincide with these,
    // so the call answers with no text and does not go on to a lookup that could return an
    // unrelated sentence.
    if (module != 0)
        return 0;
    // Callers may pass a status as they received it, with bits that are not part of the error
    // number; ERR removes those. The rows hold numbers that ERR leaves unchanged, as the
    // static_assert requires, so a plain comparison is enough from here on. If nothing remains and
    // the key is 0, no status row matches.
    STATUS key = ERR(number);
    // Stays null until a row matches. It carries the outcome of the first search into the second,
    // which fills it only if it is still null, and into the test for an unknown number after both.
    const ipellum::StatusText* found = nullptr;
    // A linear search, since the rows are not promised to be in numeric order. It reads the table
    // directly, as the unnamed namespace is visible in this file through ipellum.
    for (const ipellum::StatusText& row : ipellum::kStatusTexts)
        if (row.number == key) {
            // The address stays good after the loop because row is a reference into the static
            // table. Were row a copy, found would point at a variable that is gone when the text
            // is read.
            found = &row;
            // The first match is the only one, because the static_assert refuses a second row with
            // the same number; going on could change nothing.
            break;
        }
    // The texts that are no status: names the platform gives things.
    static const ipellum::StatusText kNames[] = {
        {STR_ACL_DEFAULT_NAME, "STR_ACL_DEFAULT_NAME", "-Default-"},
    };
    // Consulted for numbers the status table does not know: the test of found lets a status win if
    // both hold the same number, and it also makes the first of two equal rows here win. The
    // comparison uses the reduced key, so a number added to kNames must be one that ERR leaves
    // unchanged, or it would not be found; no build check enforces this.
    for (const ipellum::StatusText& row : kNames)
        if (!found && row.number == key)
            found = &row;
    // An unknown number gives 0 and the empty string set at the top, with no substitute sentence.
    // It is also the guard for the lines below, which read through found.
    if (!found)
        return 0;
    // One byte of size is kept for the terminator; size is at least 1 here, so the subtraction
    // cannot wrap. "Item not found" has 14 characters: with size 64 the length is min(14, 63) =
    // 14, with size 10 it is min(14, 9) = 9, and with size 1 it is 0. The type is named for
    // std::min because its two arguments would otherwise differ in type on common 64-bit
    // platforms.
    size_t length = std::min<size_t>(std::strlen(found->text), size - 1u);
    // Copies bytes without regard to characters. The texts are plain ASCII, so a cut cannot split
    // one; a text with multi-byte characters could be cut in the middle of a character.
    std::memcpy(buf, found->text, length);
    // The copy does not bring a terminator along. The index is at most size - 1, the last byte of
    // the buffer: with size 10 and the text above, bytes 0 to 8 hold "Item not " and byte 9 the
    // terminator.
    buf[length] = 0;
    // The cast loses nothing, as length is less than size, which is itself a WORD. A result of
    // size - 1 does not tell a cut text from one that fits exactly: the 14 characters above give
    // 14 with size 15, and so does a longer text cut to that size.
    return (WORD)length;
}
