/*
 * qditemname.h: the name of the item whose body is being made, when its maker has just read it
 * from the note: the body's constructor takes it from here instead of asking the note again, so
 * opening a note asks for each item once. It owns no name past the making; its rule: one per
 * thread, set only around the making.
 */
#pragma once

#include "pcnote.h"

struct QDItemNameHint {
    QDItemNameHint(BLOCKID item, const char* name, WORD length) : Item(item), Name(name), Length(length), Previous(Current())
    {
        Current() = this;
    }
    ~QDItemNameHint() { Current() = Previous; }
    QDItemNameHint(const QDItemNameHint&) = delete;
    QDItemNameHint& operator=(const QDItemNameHint&) = delete;

    /* The hint for this item, or null. */
    static const QDItemNameHint* For(BLOCKID item)
    {
        const QDItemNameHint* hint = Current();
        return hint && hint->Item.pool == item.pool && hint->Item.offset == item.offset ? hint : nullptr;
    }

    BLOCKID Item;
    const char* Name;
    WORD Length;

private:
    static const QDItemNameHint*& Current()
    {
        static thread_local const QDItemNameHint* current = nullptr;
        return current;
    }
    const QDItemNameHint* Previous;
};
