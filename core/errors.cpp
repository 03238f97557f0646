/*
 * errors.cpp: the library's process-wide record, its message table, the text of any status, the
 * throw-all-errors option and assertions. It reports no status itself and owns no session: every
 * unit hands its status to QDReport, and this file only says what the number means. Its rule: a
 * status's text comes from one table, and a failed start keeps its own text for the program to ask.
 */
#include <cstdio>
#include <cstring>

#include "errors.h"
#include "qdcommon.h"
#include "pctext.h"

QDGLOBALDATA QDGlobalData = {
    0, 0, 0, 0, nullptr, 0,
    {
#include "classnames.inc"
    },
};

namespace {

const char* const MessageTable[QDMESSAGE_COUNT + 1] = {
    nullptr,
#define QDMSG(code, text) text,
#include "msgtable.inc"
#undef QDMSG
};

/* The text of the most recent failed assertion; empty until the first. Process-wide by design. */
char AssertionText[512];

const char* LookUp(QDRESULT status)
{
    if (status == QDERR_ASSERTION_FAILED && AssertionText[0] != 0)
        return AssertionText;
    unsigned row = status & 0xFFFFu;
    if (row == 0 || row > QDMESSAGE_COUNT)
        return nullptr;
    return MessageTable[row];
}

/* The platform's error number whose text is the library's "settings file not found". */
constexpr STATUS NoSettingsFileError = 421;

/* The platform's text of the status the last failed start returned, and its error number (0 for
 * none). The start leaves the library down, so the platform's table is not asked any more; but the
 * program asks right then why it could not start. Process-wide, like the assertion text. */
STATUS StartFailureNumber = 0;
char StartFailureText[512];

/* Copies a text into the caller's buffer, cut to its size and terminated; gives its length. */
unsigned CopyCut(const char* text, char* buffer, DWORD size)
{
    size_t n = std::strlen(text);
    if (n >= size)
        n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return (unsigned)n;
}

}  // namespace

void QDKeepStartFailureText(QDRESULT status)
{
    StartFailureNumber = 0;
    if ((status >> 16) != 0 || ERR((STATUS)status) == NoSettingsFileError || !QDIsPellumInitialized())
        return;
    char text[sizeof StartFailureText];
    QDGetErrorMessageText(status, text, sizeof text);
    std::memcpy(StartFailureText, text, sizeof text);
    StartFailureNumber = ERR((STATUS)status);
}

void QDSetThrowAllErrors(int on)
{
    QDGlobalData.ThrowAllErrors = on;
}

namespace {

/* The library's temporary switch on this thread: -1 while none is in force. */
thread_local int threadThrowAllErrors = -1;

}  // namespace

int QDGetThrowAllErrors()
{
    return QDGlobalData.ThrowAllErrors;
}

int QDThrowAllErrorsInEffect()
{
    return threadThrowAllErrors >= 0 ? threadThrowAllErrors : QDGlobalData.ThrowAllErrors;
}

int QDSetThreadThrowAllErrors(int on)
{
    int previous = threadThrowAllErrors;
    threadThrowAllErrors = on < 0 ? -1 : (on ? 1 : 0);
    return previous;
}

int QDIsPellumInitialized()
{
    if (QDGlobalData.SetupMarker != QDSETUP_MARKER)
        QDGlobalData.SetupMarker = QDSETUP_MARKER;
    return QDGlobalData.InitCount != 0 ? 1 : 0;
}

unsigned QDGetErrorMessageText(QDRESULT status, char* buffer, DWORD size, int)
{
    if (!buffer)
        QDThrow(QDERR_NULL_POINTER);
    if (size == 0 || size > 0xFFFFu)
        QDThrow(QDERR_OUT_OF_RANGE);
    buffer[0] = 0;
    if (status == 0)
        return 0;

    if ((status >> 16) == 0) {
        if (ERR((STATUS)status) == NoSettingsFileError) {
            status = QDERR_NO_SETTINGS_FILE;
        } else {
            if (!QDIsPellumInitialized() && StartFailureNumber != 0 && ERR((STATUS)status) == StartFailureNumber)
                return CopyCut(StartFailureText, buffer, size);
            if (QDIsPellumInitialized()) {
                char platformText[2048];
                WORD length = PcStringLoad(0, ERR((STATUS)status), platformText, sizeof platformText);
                if (length != 0) {
                    WORD converted = PcTextTranslate(TRANSLATE_PLATFORM_TO_NATIVE, platformText, length, buffer,
                                                     (WORD)(size - 1));
                    if (converted != 0) {
                        buffer[converted] = 0;
                        return converted;
                    }
                }
            }
            status = QDERR_NO_MESSAGE;
        }
    }

    const char* text = LookUp(status);
    if (!text || !*text)
        text = LookUp(QDERR_NO_MESSAGE);
    if (!text || !*text)
        return 0;
    return CopyCut(text, buffer, size);
}

void QDAssert(int condition, const char* expression, const char* file, int line)
{
    if (condition)
        return;
    std::snprintf(AssertionText, sizeof AssertionText, "Assertion failed in file %s at line %u.\n\nExpression: %s\n\n",
                  file ? file : "", (unsigned)line, expression ? expression : "");
    QDThrow(QDERR_ASSERTION_FAILED);
}

const char* QDGetClassName(QDCLASSID id, int)
{
    unsigned number = (unsigned)id & 0xFFFFu;
    if (number == 0 || number > 287)
        return nullptr;
    return QDGlobalData.ClassNames[number - 1];
}
