/*
 * qdrtlidx.h: the index of a tree's links by the id of the note's link-table entry they name, so
 * that removing a link asks the tree which links name an entry, and which ids move down, without
 * walking every object of every item. The root of a tree builds it on the first question and keeps
 * it exact as objects enter and leave the tree and as link records are rewritten.
 */
#ifndef QDRTLIDX_H
#define QDRTLIDX_H

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "qdrtobj.h"

struct QDRTLinkIndex {
    /* The plain links by id, and the id each was filed under. */
    std::multimap<DWORD, QDRTObjectBody*> ByID;
    std::unordered_map<const QDRTObjectBody*, DWORD> Filed;
    /* Link hotspots keep their link as a member record that no write of the tree reaches: their
     * ids are read when asked. A link hotspot inside another is not one the searches meet. */
    std::set<QDRTObjectBody*> Hotspots;

    /* The index of the tree the body stands in, built first when `build`; null when the body
     * lies under a raw record, where no search of links goes. */
    static QDRTLinkIndex* Of(const QDRTObjectBody* body, bool build);
    /* The body and what it holds came into a tree, or are about to leave it. */
    static void Entered(QDRTObjectBody* body);
    static void Leaving(QDRTObjectBody* body);
    /* A link's record changed: it is filed again under the id it now has. */
    static void Rewritten(QDRTObjectBody* body);
    /* A container taken out of the tree it was the root of, or placed into one, drops its own. */
    static void Drop(QDRTBaseContainerBody* root);

    /* Whether a link of the tree names the entry (links in export form name none). */
    bool Names(DWORD id) const;
    /* The links of ids from `lowest` on, and every link hotspot, in document order. */
    std::vector<QDRTObject> From(DWORD lowest) const;

private:
    /* The root above `from` (`from` itself without a parent) when every container on the way is
     * one the searches enter, and whether a link hotspot stands on the way. */
    static QDRTBaseContainerBody* Climb(const QDRTObjectBody* from, bool* underHotspot);
    /* The root above a body in its tree, when that tree keeps an index; else null. */
    static QDRTBaseContainerBody* IndexedRootAbove(const QDRTObjectBody* body, bool* underHotspot);
    void Add(QDRTObjectBody* body, bool insideHotspot);
    void Remove(QDRTObjectBody* body);
};

#endif
