/*
 * library.cpp: library start and stop, the version, and the header of stored rich-text records.
 * It owns no session's state; its rule: the initialisation count lets several sessions share one
 * start, and only the last termination closes or destroys every object a program left behind, and
 * reports it.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "qdcommon.h"
#include "memory.h"
#include "pcmem.h"

namespace {

bool HandlersInstalled = false;

/* Writes one line to stderr before the process ends: without it a status nobody caught ends the
 * program with a bare exit code and no word of what failed. The status thrown is named with its text;
 * any other exception, or a terminate without one, names the terminate status. */
void ReportTermination()
{
    QDRESULT status = QDERR_TERMINATE_CALLED;
    const char* what = nullptr;
    bool thrownStatus = false;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (QDRESULT thrown) {
            status = thrown;
            thrownStatus = true;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    char text[512] = "";
    QDGetErrorMessageText(status, text, sizeof text);
    if (thrownStatus)
        std::fprintf(stderr, "qdapi: uncaught status 0x%08X: %s\n", (unsigned)status, text);
    else if (what)
        std::fprintf(stderr, "qdapi: uncaught exception: %s (status 0x%08X: %s)\n", what, (unsigned)status, text);
    else
        std::fprintf(stderr, "qdapi: status 0x%08X: %s\n", (unsigned)status, text);
    std::fflush(stderr);
}

[[noreturn]] void OnTerminate()
{
    ReportTermination();
    QDErrorExit(QDERR_TERMINATE_CALLED);
}

}  // namespace

DWORD QDGetAPILibraryVersion()
{
    return QDAPI_LIBRARY_VERSION;
}

const char* QDGetAPILibraryVersionText(int)
{
    return "Orvane OBJKIT Release 2.01a for Tavrin and Pellum 4.5";
}

QDRESULT QDErrorInit()
{
    // The runtime of this language has no unexpected handler any more (dynamic exception
    // specifications are gone), so only the terminate handler is installed.
    if (HandlersInstalled)
        return 0;
    std::set_terminate(OnTerminate);
    HandlersInstalled = true;
    return 0;
}

void QDErrorTerm() {}

void QDErrorExit(QDRESULT status)
{
    (void)QDTerminateAPI();  // the program ends whatever the library says as it goes
    std::exit((int)status);
}

QDRESULT QDInitializeAPI(DWORD version)
{
    if (QDGlobalData.SetupMarker != QDSETUP_MARKER)
        QDGlobalData.SetupMarker = QDSETUP_MARKER;
    if (QDGlobalData.InitCount++ != 0)
        return 0;
    if (version != QDAPI_LIBRARY_VERSION) {
        QDGlobalData.InitCount = 0;
        return QDERR_INCOMPATIBLE_VERSION;
    }
    std::srand((unsigned)std::time(nullptr));
    QDRESULT status = QDErrorInit();
    if (status) {
        QDGlobalData.InitCount = 0;
        return status;
    }
    status = QDMemoryInit();
    if (status) {
        QDGlobalData.InitCount = 0;
        return status;
    }
    return 0;
}

QDRESULT QDTerminateAPI()
{
    if (QDGlobalData.SetupMarker != QDSETUP_MARKER || QDGlobalData.InitCount == 0)
        return QDERR_NOT_INITIALIZED;
    if (--QDGlobalData.InitCount != 0)
        return 0;
    QDErrorTerm();
    unsigned handled = QDDeleteAllObjects();
    QDMemoryTerm();
    return handled ? QDWARN_UNDELETED_OBJECTS : 0;
}

unsigned QDDeleteAllObjects()
{
    if (QDGlobalData.DeleteAll)
        return 0;
    QDGlobalData.DeleteAll = 1;
    unsigned handled = 0;
    // The walk ends the library whatever one object does: a body whose Close throws gets back the
    // reference the walk took and leaves the list like any body still held, and the walk goes on.
    // Stopping there would leave it listed, so that every later walk met it again, and the
    // library would never end.
    while (QDPellumClass* object = QDNewestObject()) {
        bool destroy = true;
        if (object->IsBody()) {
            QDBody* body = static_cast<QDBody*>(object);
            if (body->RefCount != 0) {
                // Counted by hand: a body an owner still holds must not take hold of that
                // owner for this reference, which is none of a handle's.
                ++body->RefCount;
                try {
                    body->Close();
                } catch (...) {
                    // Closed as far as it went; its handles still find a body to release.
                }
                QDASSERT(body->RefCount > 0);
                --body->RefCount;
                if (body->RefCount != 0) {
                    QDUnlinkBlock(body);
                    destroy = false;
                }
            }
        }
        if (destroy)
            delete object;
        ++handled;
    }
    QDGlobalData.DeleteAll = 0;
    return handled;
}

WORD QDGetCDSignatureAndLength(const void* record, DWORD* length)
{
    if (length)
        *length = 0;
    if (!record)
        return 0;
    const void* p = record;
    WORD signature = 0;
    PcOdsRead(&p, ODS_WORD, &signature, 1);
    DWORD recordLength = 0;
    DWORD headerSize = 0;
    WORD result = signature;
    switch (signature >> 8) {
    case 0x00:
        PcOdsRead(&p, ODS_DWORD, &recordLength, 1);
        headerSize = 6;
        break;
    case 0xFF: {
        WORD shortLength = 0;
        PcOdsRead(&p, ODS_WORD, &shortLength, 1);
        recordLength = shortLength;
        headerSize = 4;
        break;
    }
    default:
        recordLength = signature >> 8;
        result = signature & 0xFF;
        headerSize = 2;
        break;
    }
    if (length)
        *length = recordLength ? recordLength : headerSize;
    return result;
}
