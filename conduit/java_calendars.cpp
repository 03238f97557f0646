/*
 * Java calendars: the fields of a java.util.Calendar read into a library date-time and a
 * GregorianCalendar made from one. It owns no state; its rule: a calendar Java cannot give or take
 * is a failure, never a wildcard or a guessed date.
 */
#include "bridge.h"

namespace qdsync {

/* ---- Calendars ------------------------------------------------------------------------------- */

/* The fields of an incoming calendar; false when Java failed or the argument is null. */
bool ReadCalendar(JNIEnv* env, jobject calendar, bool withTime, int fields[6])
{
    if (!calendar)
        return false;
    jclass cls = env->GetObjectClass(calendar);
    jmethodID get = cls ? env->GetMethodID(cls, "get", "(I)I") : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    if (!get || JavaFailed(env))
        return false;
    static const jint numbers[6] = {1, 2, 5, 11, 12, 13};
    int count = withTime ? 6 : 3;
    for (int i = 0; i < count; ++i) {
        fields[i] = env->CallIntMethod(calendar, get, numbers[i]);
        if (JavaFailed(env))
            return false;
    }
    return true;
}

QDDatetime MakeDatetime(const int fields[6], bool withTime)
{
    QDDatetime value;
    if (fields[0] < 0 || fields[1] < 0 || fields[2] < 0)
        QDThrow(0xC0000019);
    RaiseUnlessZero(value.SetDate((DWORD)fields[1] + 1, (DWORD)fields[2], (DWORD)fields[0]));
    if (withTime) {
        if (fields[3] < 0 || fields[4] < 0 || fields[5] < 0)
            QDThrow(0xC0000019);
        RaiseUnlessZero(value.SetTime((DWORD)fields[3], (DWORD)fields[4], (DWORD)fields[5], 0));
    }
    return value;
}

jobject NewCalendar(JNIEnv* env, const QDDatetime& value)
{
    /* The date getters throw for a value without a date: they are read before Java is touched. */
    bool withTime = value.IsTimeValid();
    jint year = (jint)value.GetYear(), month = (jint)value.GetMonth() - 1, day = (jint)value.GetDay();
    jint hour = 0, minute = 0, second = 0;
    if (withTime) {
        hour = (jint)value.GetHour();
        minute = (jint)value.GetMinute();
        second = (jint)value.GetSecond();
    }
    jclass cls = env->FindClass("java/util/GregorianCalendar");
    if (!cls || JavaFailed(env))
        return nullptr;
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    jmethodID clear = init ? env->GetMethodID(cls, "clear", "()V") : nullptr;
    jmethodID set = clear ? env->GetMethodID(cls, "set", withTime ? "(IIIIII)V" : "(III)V") : nullptr;
    if (!set || JavaFailed(env)) {
        env->DeleteLocalRef(cls);
        return nullptr;
    }
    jobject calendar = env->NewObject(cls, init);
    if (calendar && !JavaFailed(env)) {
        env->CallVoidMethod(calendar, clear);
        if (!JavaFailed(env)) {
            if (withTime)
                env->CallVoidMethod(calendar, set, year, month, day, hour, minute, second);
            else
                env->CallVoidMethod(calendar, set, year, month, day);
        }
        if (JavaFailed(env)) {
            env->DeleteLocalRef(calendar);
            calendar = nullptr;
        }
    } else {
        calendar = nullptr;
    }
    env->DeleteLocalRef(cls);
    return calendar;
}

}  // namespace qdsync
