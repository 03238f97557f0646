/*
 * subjectview.h: a stored view of every document sorted by its "Subject", saved and closed again;
 * the view a test looks documents up in after it has changed them.
 */
#ifndef TESTS_SUPPORT_SUBJECTVIEW_H
#define TESTS_SUPPORT_SUBJECTVIEW_H

#include <gtest/gtest.h>

#include "qddb.h"
#include "qdformula.h"
#include "qdview.h"

namespace qdtest {

inline NOTEID SortedSubjectView(QDDatabase& db, const char* name = "By subject")
{
    QDViewFolder view;
    EXPECT_EQ(0u, db.CreateView(QDString(name), &view));
    EXPECT_EQ(0u, view.DeleteColumns(0, view.GetColumnCount()));
    QDVFColumn column;
    EXPECT_EQ(0u, view.AppendColumn(&column));
    EXPECT_EQ(0u, column.SetFieldName(QDString("Subject")));
    EXPECT_EQ(0u, column.SetSortOption(QDVFSORTOPTION_ASCENDING));
    EXPECT_EQ(0u, view.SetSelectionFormula(QDFormula(QDString("SELECT @All"))));
    EXPECT_EQ(0u, view.Save());
    NOTEID id = view.GetNoteID();
    view.Close();
    return id;
}

}  // namespace qdtest

#endif
