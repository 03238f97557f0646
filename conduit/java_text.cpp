/*
 * Text between Java and the library: Java strings made from platform text and copied back into
 * it. It owns no state and logs nothing; its rule: a failure inside Java leaves no exception
 * pending and gives an empty or null result.
 */
#include "bridge.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qdsync {

/* ---- Text between Java and the library ------------------------------------------------------- */

jstring NewJavaString(JNIEnv* env, const char* text)
{
    if (!env || !text)
        return nullptr;
    jsize length = (jsize)std::strlen(text);
    jbyteArray bytes = env->NewByteArray(length);
    if (!bytes || JavaFailed(env))
        return nullptr;
    env->SetByteArrayRegion(bytes, 0, length, (const jbyte*)text);
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass || JavaFailed(env)) {
        env->DeleteLocalRef(bytes);
        return nullptr;
    }
    jmethodID init = env->GetMethodID(stringClass, "<init>", "([B)V");
    jstring result = nullptr;
    if (init && !JavaFailed(env)) {
        result = (jstring)env->NewObject(stringClass, init, bytes);
        if (JavaFailed(env))
            result = nullptr;
    } else {
        JavaFailed(env);
    }
    env->DeleteLocalRef(stringClass);
    env->DeleteLocalRef(bytes);
    return result;
}

std::string CopyJavaText(JNIEnv* env, jstring text, bool* ok)
{
    if (ok)
        *ok = true;
    if (!text)
        return {};
    jclass cls = env->GetObjectClass(text);
    jmethodID getBytes = cls ? env->GetMethodID(cls, "getBytes", "()[B") : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    if (!getBytes || JavaFailed(env)) {
        if (ok)
            *ok = false;
        return {};
    }
    auto bytes = (jbyteArray)env->CallObjectMethod(text, getBytes);
    if (!bytes || JavaFailed(env)) {
        if (ok)
            *ok = false;
        return {};
    }
    jsize length = env->GetArrayLength(bytes);
    std::string copy((size_t)length, '\0');
    if (length > 0)
        env->GetByteArrayRegion(bytes, 0, length, (jbyte*)copy.data());
    env->DeleteLocalRef(bytes);
    return copy;
}

/* A name built from the copy ends at a NUL inside it, as C text does; a value is kept whole. The
 * platform's text holds no NUL, so one inside a value is stored as a line feed, and what follows
 * it is not lost. */
std::string CopyJavaValue(JNIEnv* env, jstring text)
{
    std::string copy = CopyJavaText(env, text);
    std::replace(copy.begin(), copy.end(), '\0', '\n');
    return copy;
}

/* Names and paths taken as modified UTF-8, as the platform calls expect them. */
std::string CopyJavaUtf(JNIEnv* env, jstring text)
{
    if (!text)
        return {};
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (!chars) {
        JavaFailed(env);
        return {};
    }
    std::string copy(chars);
    env->ReleaseStringUTFChars(text, chars);
    return copy;
}

jstring EmptyString(JNIEnv* env)
{
    return NewJavaString(env, "");
}

jstring TextResult(JNIEnv* env, const QDString& text)
{
    return NewJavaString(env, text.GetPlatformTextPtr());
}

}  // namespace qdsync
