/*
 * qdrtlidx.cpp: the index of a tree's links by the link-table entry they name. It holds what the
 * searches of links from the root meet (FindFirst, FindNext): plain links anywhere outside raw
 * records, and link hotspots not inside another, so that its answers are those of a walk.
 */
#include "qdrtlidx.h"

#include <algorithm>
#include <memory>

#include "qdhotspt.h"
#include "qdrtcont.h"
#include "qdrtlink.h"

namespace {

/* Whether the searches go inside the body: containers do, raw records never. */
bool Searchable(const QDRTObjectBody* body)
{
    return body->IsType(QDRTTYPE_BASE_CONTAINER) && !body->IsType(QDRTTYPE_COMPOSITE_DATA);
}

bool IsLinkHotspot(const QDRTObjectBody* body)
{
    return body->GetType() == QDRTTYPE_LINK_HOTSPOT;
}

QDRTLinkBody* HotspotLink(QDRTObjectBody* body)
{
    auto* hotspot = dynamic_cast<QDLinkHotspotBody*>(body);
    if (!hotspot || hotspot->GetLinkRecord().IsNull())
        return nullptr;
    return hotspot->GetLinkRecord().GetRTLinkBody();
}

/* A link in export form has no entry in the note's table. */
bool NamesEntry(const QDRTLinkBody* link, DWORD id)
{
    // For id 0 the record's signature decides as well: an export link reporting 0 does not match,
    // any other link reporting 0 does. For an id such as 3 the id alone decides.
    return link->GetLinkID() == id && !(id == 0 && link->GetCDSignature() == SIG_CDLINKEXPORT);
}

}  // namespace

// Walks the parents up to the body that has none and returns it as the root, or null as soon as a
// body on the way, `from` included, is not searchable. `underHotspot` counts `from` itself and the
// root.
QDRTBaseContainerBody* QDRTLinkIndex::Climb(const QDRTObjectBody* from, bool* underHotspot)
{
    *underHotspot = false;
    const QDRTObjectBody* body = from;
    for (;;) {
        if (!Searchable(body))
            return nullptr;
        *underHotspot = *underHotspot || IsLinkHotspot(body);
        QDRTObjectBody* parent = body->ParentContainer.GetRTObjectBody();
        if (!parent)
            return const_cast<QDRTBaseContainerBody*>(static_cast<const QDRTBaseContainerBody*>(body));
        body = parent;
    }
}

QDRTLinkIndex* QDRTLinkIndex::Of(const QDRTObjectBody* body, bool build)
{
    if (!body)
        return nullptr;
    bool underHotspot = false;
    QDRTBaseContainerBody* root = Climb(body, &underHotspot);
    if (!root)
        return nullptr;
    if (!root->LinkIndex && build) {
        // The root gets the index only once it is complete. If Add throws, the unique_ptr frees
        // the partial index and LinkIndex stays null.
        auto index = std::make_unique<QDRTLinkIndex>();
        // The root itself is not filed. When it is a link hotspot, its children are added as
        // standing inside one.
        for (QDRTObjectBody* child = root->FirstChild.GetRTObjectBody(); child;
             child = child->NextSibling.GetRTObjectBody())
            index->Add(child, IsLinkHotspot(root));
        root->LinkIndex = index.release();
    }
    return root->LinkIndex;
}

// Files a whole subtree. With hotspot A holding hotspot B holding link L, A goes into Hotspots, B
// does not, and L is still filed by its id. Throws when a link's id cannot be read, with what was
// added before still in place.
void QDRTLinkIndex::Add(QDRTObjectBody* body, bool insideHotspot)
{
    if (body->IsType(QDRTTYPE_LINK)) {
        const DWORD id = static_cast<QDRTLinkBody*>(body)->GetLinkID();
        ByID.emplace(id, body);
        Filed[body] = id;
        return;
    }
    if (!Searchable(body))
        return;
    const bool hotspot = IsLinkHotspot(body);
    if (hotspot && !insideHotspot)
        Hotspots.insert(body);
    auto* container = static_cast<QDRTBaseContainerBody*>(body);
    for (QDRTObjectBody* child = container->FirstChild.GetRTObjectBody(); child;
         child = child->NextSibling.GetRTObjectBody())
        Add(child, insideHotspot || hotspot);
}

void QDRTLinkIndex::Remove(QDRTObjectBody* body)
{
    // The id noted at filing finds the entry, as the link may report another by now: one filed
    // under 5 and rewritten to 7 is still found under 5.
    if (auto filed = Filed.find(body); filed != Filed.end()) {
        auto [from, to] = ByID.equal_range(filed->second);
        for (auto at = from; at != to; ++at)
            if (at->second == body) {
                ByID.erase(at);
                // Erasing has invalidated `at`, so the loop must not step on.
                break;
            }
        Filed.erase(filed);
        return;
    }
    if (!Searchable(body))
        return;
    Hotspots.erase(body);
    auto* container = static_cast<QDRTBaseContainerBody*>(body);
    for (QDRTObjectBody* child = container->FirstChild.GetRTObjectBody(); child;
         child = child->NextSibling.GetRTObjectBody())
        Remove(child);
}

void QDRTLinkIndex::Drop(QDRTBaseContainerBody* root)
{
    delete root->LinkIndex;
    root->LinkIndex = nullptr;
}

// The root above the body if it carries an index, else null, which leaves the callers nothing to
// update.
QDRTBaseContainerBody* QDRTLinkIndex::IndexedRootAbove(const QDRTObjectBody* body, bool* underHotspot)
{
    // The climb starts at the parent, so that a hotspot does not count as standing inside itself;
    // Add would otherwise leave it out.
    const QDRTObjectBody* parent = body->ParentContainer.GetRTObjectBody();
    QDRTBaseContainerBody* root = parent ? Climb(parent, underHotspot) : nullptr;
    return root && root->LinkIndex ? root : nullptr;
}

void QDRTLinkIndex::Entered(QDRTObjectBody* body)
{
    // A root placed into another tree answers for that tree's root from now on.
    if (body->IsType(QDRTTYPE_BASE_CONTAINER))
        Drop(static_cast<QDRTBaseContainerBody*>(body));
    bool underHotspot = false;
    QDRTBaseContainerBody* root = IndexedRootAbove(body, &underHotspot);
    if (!root)
        return;
    try {
        root->LinkIndex->Add(body, underHotspot);
    } catch (...) {
        // A record that cannot say its id: the next question walks the tree again.
        Drop(root);
    }
}

// Must run while the body's parent still leads to the old root. After unlinking, the index would
// not be found and would keep its plain pointers to the subtree.
void QDRTLinkIndex::Leaving(QDRTObjectBody* body)
{
    bool underHotspot = false;
    if (QDRTBaseContainerBody* root = IndexedRootAbove(body, &underHotspot))
        root->LinkIndex->Remove(body);
}

void QDRTLinkIndex::Rewritten(QDRTObjectBody* body)
{
    bool underHotspot = false;
    QDRTBaseContainerBody* root = IndexedRootAbove(body, &underHotspot);
    if (!root)
        return;
    // Removal comes first, since Add overwrites the id in Filed by which the old entry is found.
    root->LinkIndex->Remove(body);
    try {
        root->LinkIndex->Add(body, underHotspot);
    } catch (...) {
        Drop(root);
    }
}

bool QDRTLinkIndex::Names(DWORD id) const
{
    auto [from, to] = ByID.equal_range(id);
    for (auto at = from; at != to; ++at)
        if (NamesEntry(static_cast<const QDRTLinkBody*>(at->second), id))
            return true;
    // Hotspots are filed without an id, so the link record of each is read at the time of the
    // question.
    for (QDRTObjectBody* hotspot : Hotspots)
        if (const QDRTLinkBody* link = HotspotLink(hotspot); link && NamesEntry(link, id))
            return true;
    return false;
}

// Links with an id of `lowest` or above come first, then all filed hotspots, whatever entry they
// name. Each group is sorted by index value on its own, so the result as a whole is not in that
// order.
std::vector<QDRTObject> QDRTLinkIndex::From(DWORD lowest) const
{
    auto inOrder = [](std::vector<QDRTObjectBody*>& bodies) {
        std::stable_sort(bodies.begin(), bodies.end(), [](const QDRTObjectBody* a, const QDRTObjectBody* b) {
            return a->GetIndexValue() < b->GetIndexValue();
        });
    };
    std::vector<QDRTObjectBody*> links, hotspots(Hotspots.begin(), Hotspots.end());
    for (auto at = ByID.lower_bound(lowest); at != ByID.end(); ++at)
        links.push_back(at->second);
    inOrder(links);
    inOrder(hotspots);
    std::vector<QDRTObject> all;
    all.reserve(links.size() + hotspots.size());
    for (QDRTObjectBody* body : links)
        all.emplace_back(body);
    for (QDRTObjectBody* body : hotspots)
        all.emplace_back(body);
    return all;
}
