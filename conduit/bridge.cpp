/*
 * The bridge's own state: the one Bridge of the process, the lock and environment every native
 * holds, and the log lines sent to the Java session. It owns no native and no document work. Its
 * rule: a log line goes only through the environment of the native being run.
 */
#include "bridge.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace qdsync {

namespace {

/* The environment of the native being run: log lines go through it, never through one saved
 * from an earlier call (environments are valid only for their own thread and call). */
thread_local JNIEnv* CurrentEnv = nullptr;

/* The bridge's state (the record lists, the handles, the databases) is one for the process, and
 * Java may call in from any of its threads: one native runs at a time, the others wait. The lock
 * is recursive, since a native's call back into Java may call another native on its thread. */
std::recursive_mutex& BridgeLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

}  // namespace

/* ---- Process-wide state ---------------------------------------------------------------------- */

Bridge& State()
{
    static Bridge* bridge = new Bridge;
    return *bridge;
}

NativeCall::NativeCall(JNIEnv* env) : hold(BridgeLock()), previous(CurrentEnv), errors(1)
{
    CurrentEnv = env;
}

NativeCall::~NativeCall()
{
    CurrentEnv = previous;
}

/* A pending Java exception is cleared and reported on standard error: the native then fails
 * instead of calling on into a broken JNI state. */
bool JavaFailed(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

/* ---- Logging --------------------------------------------------------------------------------- */

namespace {

constexpr size_t ErrorLineSize = 256;
constexpr size_t ErrorTextSize = 512;
constexpr size_t TraceLineSize = 260;

}  // namespace

void SendLogMessage(int level, const char* text)
{
    Bridge& bridge = State();
    JNIEnv* env = CurrentEnv;
    if (!env || !bridge.javaSession)
        return;
    if (env->ExceptionCheck())
        return; /* a call made now would be undefined; the native reports the exception */
    jclass cls = env->GetObjectClass(bridge.javaSession);
    jmethodID method = cls ? env->GetMethodID(cls, "logMessage", "(ILjava/lang/String;)V") : nullptr;
    if (!method) {
        if (env->ExceptionCheck())
            env->ExceptionClear();
        if (cls)
            env->DeleteLocalRef(cls);
        std::printf("LogMessage: methodID is NULL\n");
        std::printf("LogMessage: %s\n", text);
        std::fflush(stdout);
        return;
    }
    jstring line = NewJavaString(env, text);
    env->CallVoidMethod(bridge.javaSession, method, (jint)level, line);
    JavaFailed(env);
    if (line)
        env->DeleteLocalRef(line);
    env->DeleteLocalRef(cls);
}

void LogError(const char* context, QDRESULT status)
{
    /* An error line is cut to its 255 characters: a long platform message never overruns it. */
    std::string line = context ? context : "";
    if (status != 0) {
        char text[ErrorTextSize] = "";
        QDGetErrorMessageText(status, text, sizeof text);
        text[sizeof text - 1] = '\0';
        line += ": msg: ";
        line += text;
    }
    if (line.size() > ErrorLineSize - 1)
        line.resize(ErrorLineSize - 1);
    SendLogMessage(2, line.c_str());
}

void FormatLine(int level, const char* format, ...)
{
    char line[TraceLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (level == 3 && !State().traceEnabled)
        return;
    SendLogMessage(level, line);
}

void LogUnexpected(const char* context)
{
    char line[ErrorLineSize];
    std::snprintf(line, sizeof line, "%s: msg: unexpected failure in the bridge", context);
    SendLogMessage(2, line);
}

void RaiseUnlessZero(QDRESULT status)
{
    if (status)
        QDThrow(status);
}

}  // namespace qdsync
