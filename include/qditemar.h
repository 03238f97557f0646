/*
 * qditemar.h: item arrays, a snapshot of the items of one open note that match an item type or a
 * body class. The array holds a reference on each matching item body and a handle on the note;
 * the note body owns the array body and closes it when the note closes.
 */
#ifndef QDITEMAR_H
#define QDITEMAR_H

#include <vector>

#include "qditem.h"
#include "qdnote.h"

class QDObjectList;

class QDAPI QDItemArrayBody : public QDBody {
public:
    /* The cached item bodies of the class. */
    QDItemArrayBody(QDNoteBody* notebody, QDCLASSID classid);
    /* The cached items of the item type (0xFFFFFFFF for all). */
    QDItemArrayBody(QDNoteBody* notebody, DWORD itemtype);
    ~QDItemArrayBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDITEMARRAYBODY; }
    /* Releases the items and the note; 0xD00000FF when already closed. */
    QDRESULT Close() override;

    /* Fills the array from the note body's item cache. */
    QD_NODISCARD QDRESULT Refresh();
    /* A closed array reports 0xC000001E (thrown under throw-all-errors) and counts 0. */
    DWORD GetCount() const;
    QDItem operator[](DWORD index) const;
    const QDNote& GetNote() const { return Note; }
    /* Releases the references on the listed bodies; the list itself stays. */
    void Purge();
    /* Room for n entries (their contents undefined); 0xC0000028 thrown when there is no memory. */
    void ReallocArrayBuffer(DWORD n);

private:
    void Init(QDNoteBody* notebody);

    std::vector<QDItemBody*> Items;  // the first Count entries are the array's
    DWORD Count;
    DWORD ItemType;
    QDCLASSID ClassID;
    QDNote Note;
    const QDObjectList* ItemCache;
};

class QDAPI QDItemArray : public QDHandle<QDItemArrayBody> {
public:
    QDItemArray() = default;
    QDItemArray(const QDItemArray& other) : QDHandle<QDItemArrayBody>(other) {}
    QDItemArray& operator=(const QDItemArray& other)
    {
        QDHandle<QDItemArrayBody>::operator=(other.body());
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDITEMARRAY; }

    /* These throw 0xC000001E without a body. */
    DWORD GetCount() const;
    QDItem operator[](DWORD index) const;
    QDNote GetNote() const;
    /* Takes the body the note body built (the note body is not used). */
    void Assign(QDNoteBody* notebody, QDItemArrayBody* body);
};

#endif
