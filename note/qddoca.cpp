/*
 * qddoca.cpp: document arrays: a note array whose subscript binds document handles and hands each
 * the full-text score of its position. It keeps no ids of its own (the note array does); its rule:
 * a position past the array is refused, never clamped.
 */
#include "qddoc.h"
#include "qdft.h"

BOOL QDDocumentArray::IsFTSearch() const
{
    return IsFTResult();
}

DWORD QDDocumentArray::GetFTSearchScore(DWORD index) const
{
    QDIDTable* table = BodyOrThrow();
    if (index >= table->GetCount())
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    // Only a full-text result holds scores; every other array scores 0.
    return IsFTResult() ? static_cast<QDFTArrayBody*>(table)->GetFTSearchScore(index) : 0;
}

QDDocument QDDocumentArray::operator[](DWORD index) const
{
    QDDocument document;
    GetNote(index, &document);
    document.FTSearchScore = GetFTSearchScore(index);
    return document;
}
