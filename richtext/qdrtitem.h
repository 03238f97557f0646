/*
 * qdrtitem.h: how a rich-text item hands an operation to the top container of its parsed tree:
 * the checks it makes first, and the pair of operations (body and handle) that each forwarded
 * operation is. It does no work of its own; its rule: the checks and the forwarding are written
 * once here, for all of them.
 */
#ifndef QDRTITEM_H
#define QDRTITEM_H

#include "qdrtcont.h"
#include "qdrtext.h"

/* The root of an item's tree, held apart so that the public header need not know containers. */
struct QDRTTopHolder {
    QDRTContainer Container;
};

/* Closed (0xC000001D), then a parse when nothing has parsed the records yet (its status, warnings
 * included, ends the call), then no tree, then (with `checkTree`, for operations that do not work
 * whatever the tree's state) a damaged tree (0xC000009C). */
[[nodiscard]] QDRESULT QDRTItemFrame(const QDRichTextBody* body, bool checkTree);

/* The rich-text item that holds the object, asked without throwing whatever the throw-all-errors
 * setting: 0xD00000FD when it stands in none. */
[[nodiscard]] QDRESULT QDRTQuietItem(const QDRTObjectBody* body, QDRichText* item);

/* The body's operation after the checks, and the handle's, which has no body to check with. */
#define QDRT_ITEM_FORWARD(Name, CheckTree, Params, Args)                                                    \
    QDRESULT QDRichTextBody::Name Params                                                                    \
    {                                                                                                       \
        if (QDRESULT status = QDRTItemFrame(this, CheckTree))                                               \
            return QDReport(status);                                                                        \
        return TopContainer->GetRTContainerBody()->Name Args;                                               \
    }                                                                                                       \
    QDRESULT QDRichText::Name Params                                                                        \
    {                                                                                                       \
        return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->Name Args; });      \
    }

/* The same pair for an operation that only reads the tree. */
#define QDRT_ITEM_FORWARD_CONST(Name, CheckTree, Params, Args)                                              \
    QDRESULT QDRichTextBody::Name Params const                                                              \
    {                                                                                                       \
        if (QDRESULT status = QDRTItemFrame(this, CheckTree))                                               \
            return QDReport(status);                                                                        \
        return TopContainer->GetRTContainerBody()->Name Args;                                               \
    }                                                                                                       \
    QDRESULT QDRichText::Name Params const                                                                  \
    {                                                                                                       \
        return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->Name Args; });      \
    }

#endif
