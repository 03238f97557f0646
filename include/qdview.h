/*
 * qdview.h: view and folder design notes. QDViewFolder is the handle, QDViewFolderBody the body of
 * an open view or folder design, QDViewFolderArray a note array whose subscript yields them.
 */
#ifndef QDVIEW_H
#define QDVIEW_H

#include <string>
#include <vector>

#include "qdnote.h"

#include "qddesflg.h"
#include "qddtime.h"
#include "qdformula.h"
#include "qdnumber.h"
#include "qdrtext.h"
#include "qdvfnav.h"
#include "pcmem.h"
#include "pcview.h"

class QDActions;
class QDViewFolder;
class QDViewFolderBody;
class QDVFColumn;

/* Open flags of a view or folder body. The low word goes to the platform's collection open. */
#define QDVFOPENFLAGS_OPTION_1 0x00000001u
#define QDVFOPENFLAGS_OPTION_2 0x00000002u
#define QDVFOPENFLAGS_NO_CREATE 0x00000004u
#define QDVFOPENFLAGS_USE_UNREAD_LIST 0x00010000u
/* Open the design without its collection (only alone). */
#define QDVFOPENFLAGS_DESIGN_ONLY 0x00020000u
/* Constructor only: make the body without opening it. */
#define QDVFOPENFLAGS_NO_OPEN 0x00040000u

/* The design state word of a view body (in memory only; the save maps some bits to items). */
#define QDVFSTATE_NEW 0x00000001u               /* the note was never stored */
#define QDVFSTATE_OPEN 0x00000002u              /* design open */
#define QDVFSTATE_TYPE_CHECKED 0x00000004u      /* the note is known to be a view design */
#define QDVFSTATE_ENTRY_DB_OPENED 0x00000008u   /* opening the collection opened the entry database */
#define QDVFSTATE_SUMMARY_INDEXED 0x00000010u   /* the columns know their summary items */
#define QDVFSTATE_CHANGED 0x00000020u           /* design changed */
#define QDVFSTATE_DEFAULT 0x00000040u           /* default view or folder: note class bit 0x8000 */
#define QDVFSTATE_LOADED 0x00000080u
#define QDVFSTATE_SORT_CHANGED 0x00000100u      /* "$Collation" and "$Totals" must be rebuilt */
#define QDVFSTATE_RESPONSE_CACHED 0x00000200u   /* the first response-only column is known */
#define QDVFSTATE_ALL_AUTHORS 0x00000400u       /* no "$Updaters" */
#define QDVFSTATE_ALL_READERS 0x00000800u       /* no "$Readers" */
#define QDVFSTATE_NAME_CHANGED 0x00001000u
#define QDVFSTATE_UNIQUE_KEYS 0x00002000u       /* the "$Collation" flag */
#define QDVFSTATE_FLAGS_LOADED 0x00004000u
#define QDVFSTATE_PUBLIC_ACCESS 0x00008000u     /* "$PublicAccess" */
#define QDVFSTATE_SELECTION_CHANGED 0x00010000u
#define QDVFSTATE_ITEM_NAMES_CHANGED 0x00020000u /* the selection formula's item names must be rebuilt */
#define QDVFSTATE_DEFAULT_SELECTION 0x00040000u /* the selection formula is the built-in one */

/* Who sees a view or folder. Databases create views with the first two only. */
enum QDVFSHARINGOPTION : BYTE {
    QDVFSHARINGOPTION_SHARED = 0,
    QDVFSHARINGOPTION_PRIVATE = 1,
    QDVFSHARINGOPTION_FLAG_P = 2,
    QDVFSHARINGOPTION_FLAGS_P_AND_O = 3
};

enum QDVFSTYLE : DWORD { QDVFSTYLE_STANDARD = 0, QDVFSTYLE_CALENDAR = 1 };
enum QDVFROWSPACING : DWORD {
    QDVFROWSPACING_0 = 0,
    QDVFROWSPACING_1 = 1,
    QDVFROWSPACING_2 = 2,
    QDVFROWSPACING_3 = 3,
    QDVFROWSPACING_4 = 4
};
enum QDVFREFRESHOPTION : DWORD {
    QDVFREFRESHOPTION_DEFAULT = 0x0000,
    QDVFREFRESHOPTION_FLAG_1000 = 0x1000,
    QDVFREFRESHOPTION_FLAG_2000 = 0x2000
};
enum QDVFOPENPOSITION : DWORD {
    QDVFOPENPOSITION_DEFAULT = 0x00,
    QDVFOPENPOSITION_FLAG_0020 = 0x20,
    QDVFOPENPOSITION_FLAG_0040 = 0x40
};
enum QDVFHEADINGDISPLAY : DWORD {
    QDVFHEADINGDISPLAY_FLAG_0100 = 0,
    QDVFHEADINGDISPLAY_FLAG_0400 = 1,
    QDVFHEADINGDISPLAY_DEFAULT = 2
};
enum QDVFUNREADMARKDISPLAY : DWORD {
    QDVFUNREADMARKDISPLAY_NONE = 0,
    QDVFUNREADMARKDISPLAY_FLAG_0004 = 4,
    QDVFUNREADMARKDISPLAY_FLAG_0010 = 16
};
enum QDVFTIMESLOTDISPLAY : DWORD {
    QDVFTIMESLOTDISPLAY_NONE = 0,
    QDVFTIMESLOTDISPLAY_ENABLED = 1,
    QDVFTIMESLOTDISPLAY_ENABLED_FLAG_0004 = 2
};
enum QDVFTIMESLOTDURATION : DWORD {
    QDVFTIMESLOTDURATION_15_MINUTES = 15,
    QDVFTIMESLOTDURATION_30_MINUTES = 30,
    QDVFTIMESLOTDURATION_60_MINUTES = 60,
    QDVFTIMESLOTDURATION_120_MINUTES = 120
};

/* Column enumerations: the values are the stored ones. */
enum QDVFSORTOPTION : DWORD { QDVFSORTOPTION_NONE = 0, QDVFSORTOPTION_ASCENDING = 1, QDVFSORTOPTION_DESCENDING = 2 };
enum QDVFHEADINGSORTOPTION : DWORD {
    QDVFHEADINGSORTOPTION_NONE = 0,
    QDVFHEADINGSORTOPTION_ASCENDING = 0x100,
    QDVFHEADINGSORTOPTION_DESCENDING = 0x200,
    QDVFHEADINGSORTOPTION_BOTH = 0x300,
    QDVFHEADINGSORTOPTION_TO_VIEW = 0x800
};
enum QDVFTOTALSOPTION : DWORD {
    QDVFTOTALSOPTION_NONE = 0,
    QDVFTOTALSOPTION_1 = 4,
    QDVFTOTALSOPTION_2 = 8,
    QDVFTOTALSOPTION_3 = 12,
    QDVFTOTALSOPTION_4 = 16,
    QDVFTOTALSOPTION_5 = 20
};
enum QDVFJUSTIFICATION : DWORD { QDVFJUSTIFICATION_0 = 0, QDVFJUSTIFICATION_1 = 1, QDVFJUSTIFICATION_2 = 2 };
enum QDVFSEPARATOR : DWORD {
    QDVFSEPARATOR_0 = 0,
    QDVFSEPARATOR_1 = 0x1000,
    QDVFSEPARATOR_2 = 0x2000,
    QDVFSEPARATOR_3 = 0x3000,
    QDVFSEPARATOR_4 = 0x4000
};

/* The most columns a design holds. */
#define QDVF_MAX_COLUMNS 0xFFFFu
/* "No response-only column" of the first-response-column cache. */
#define QDVF_NO_COLUMN 0xFFFFFFFFu

/*
 * The column's properties, listed once for the body, the handle and the handle's forwarders:
 * V(type, getter) reads a value and throws its failure, S(setter, argument) returns a status,
 * F(name) is a flag read by Get<name> (1 or 0) and set by Set<name>, which throws its failure.
 */
#define QDVFCOLUMN_PROPERTIES(V, S)                                                            \
    V(QDString, GetTitle) S(SetTitle, const QDString&)                                         \
    V(QDString, GetFieldName) S(SetFieldName, const QDString&)                                 \
    S(SetFormula, const QDFormula&)                                                            \
    V(QDString, GetInternalName) S(SetInternalName, const QDString&)                           \
    V(QDVFSORTOPTION, GetSortOption) S(SetSortOption, QDVFSORTOPTION)                          \
    V(QDVFSORTOPTION, GetSecondarySortOption) S(SetSecondarySortOption, QDVFSORTOPTION)        \
    V(DWORD, GetSecondarySortColumn) S(SetSecondarySortColumn, DWORD)                          \
    S(SetSecondarySortColumn, const QDString&)                                                 \
    V(QDVFHEADINGSORTOPTION, GetHeadingSortOption) S(SetHeadingSortOption, QDVFHEADINGSORTOPTION) \
    S(SetHeadingSortViewFolder, const QDViewFolder&)                                           \
    V(QDVFTOTALSOPTION, GetTotalsOption) S(SetTotalsOption, QDVFTOTALSOPTION)                  \
    V(QDVFJUSTIFICATION, GetJustification) S(SetJustification, QDVFJUSTIFICATION)             \
    V(QDVFJUSTIFICATION, GetTitleJustification) S(SetTitleJustification, QDVFJUSTIFICATION)   \
    V(QDFontStyle, GetFontStyle) S(SetFontStyle, const QDFontStyle&)                           \
    V(QDFontStyle, GetTitleFontStyle) S(SetTitleFontStyle, const QDFontStyle&)                 \
    V(QDNumberFormat, GetNumberFormat) S(SetNumberFormat, const QDNumberFormat&)               \
    V(QDDatetimeFormat, GetDatetimeFormat) S(SetDatetimeFormat, const QDDatetimeFormat&)       \
    V(DWORD, GetExactWidth) S(SetExactWidth, DWORD)                                            \
    V(QDVFSEPARATOR, GetSeparator) S(SetSeparator, QDVFSEPARATOR)                              \
    V(DWORD, GetColumnNumber)

#define QDVFCOLUMN_FLAGS(F)                                                                     \
    F(HideColumn) F(ShowResponsesOnly) F(HideDetailRows) F(DisplayValuesAsIcons) F(IsResizable) \
    F(IsCategorized) F(ShowTwistie) F(UseCaseSensitiveSort) F(UseAccentSensitiveSort)           \
    F(SeparateMultipleValues) F(ShowValuesAsLinks)

#define QDVF_DECLARE_VALUE QDHANDLE_DECLARE_VALUE
#define QDVF_DECLARE_STATUS QDHANDLE_DECLARE_STATUS
#define QDVF_DECLARE_FLAG(Name) \
    int Get##Name() const;      \
    void Set##Name(int on);

/*
 * The view's design properties, listed once for the body, the handle and the handle's forwarders,
 * in the column's vocabulary: V(type, getter) reads a value and throws its failure, M(type, getter)
 * is one whose body may first load what it reads (the design's fonts, its type) and so is not const
 * there, S(setter, argument) returns a status; F(name) is a flag read by Get<name> and set by
 * Set<name>, which throws its failure.
 */
#define QDVIEWFOLDER_PROPERTIES(V, M, S)                                                        \
    V(int, IsCategorized) V(int, IsCalendar) V(BYTE, GetVersion)                                \
    V(QDVFSTYLE, GetStyle) S(SetStyle, QDVFSTYLE)                                               \
    V(QDVFSHARINGOPTION, GetSharingOption)                                                      \
    V(QDText, GetReaders) S(SetReaders, const QDText&)                                          \
    M(QDText, GetAuthors) S(SetAuthors, const QDText&)                                          \
    V(QDString, GetComment) S(SetComment, const QDString&)                                      \
    S(SetAlias, const QDString&)                                                                \
    V(QDString, GetInheritsFromTemplateName) S(SetInheritsFromTemplateName, const QDString&)    \
    S(SetSelectionFormula, const QDFormula&) S(SetFormFormula, const QDFormula&)                \
    V(QDVFUNREADMARKDISPLAY, GetUnreadMarkDisplay) S(SetUnreadMarkDisplay, QDVFUNREADMARKDISPLAY) \
    M(QDFontStyle, GetUnreadFontStyle) S(SetUnreadFontStyle, const QDFontStyle&)                \
    M(QDFontStyle, GetTotalsFontStyle) S(SetTotalsFontStyle, const QDFontStyle&)                \
    M(QDFontStyle, GetBorderFontStyle) S(SetBorderFontStyle, const QDFontStyle&)                \
    V(WORD, GetBackgroundColor) S(SetBackgroundColor, WORD)                                     \
    V(WORD, GetAlternateRowColor) S(SetAlternateRowColor, WORD)                                 \
    V(QDVFROWSPACING, GetRowSpacing) S(SetRowSpacing, QDVFROWSPACING)                           \
    V(QDVFREFRESHOPTION, GetRefreshOption) S(SetRefreshOption, QDVFREFRESHOPTION)               \
    V(QDVFOPENPOSITION, GetOpenPosition) S(SetOpenPosition, QDVFOPENPOSITION)                   \
    V(DWORD, GetLinesPerRow) S(SetLinesPerRow, DWORD)                                           \
    V(DWORD, GetLinesPerHeading) S(SetLinesPerHeading, DWORD)                                   \
    V(QDVFHEADINGDISPLAY, GetHeadingDisplay) S(SetHeadingDisplay, QDVFHEADINGDISPLAY)           \
    V(DWORD, GetTimeSlotStartHour) S(SetTimeSlotStartHour, DWORD)                               \
    V(DWORD, GetTimeSlotEndHour) S(SetTimeSlotEndHour, DWORD)                                   \
    V(QDVFTIMESLOTDURATION, GetTimeSlotDuration) S(SetTimeSlotDuration, QDVFTIMESLOTDURATION)   \
    V(QDVFTIMESLOTDISPLAY, GetTimeSlotDisplay) S(SetTimeSlotDisplay, QDVFTIMESLOTDISPLAY)       \
    V(WORD, GetTodayColor) S(SetTodayColor, WORD)                                               \
    V(WORD, GetDaySeparatorColor) S(SetDaySeparatorColor, WORD)                                 \
    V(WORD, GetBusyRowColor) S(SetBusyRowColor, WORD)                                           \
    M(QDFontStyle, GetDateFontStyle) S(SetDateFontStyle, const QDFontStyle&)                    \
    M(QDFontStyle, GetTimeSlotFontStyle) S(SetTimeSlotFontStyle, const QDFontStyle&)            \
    M(QDFontStyle, GetCalendarHeaderFontStyle) S(SetCalendarHeaderFontStyle, const QDFontStyle&)

#define QDVIEWFOLDER_FLAGS(F)                                                                   \
    F(UseAlternateRowColor) F(TreatContentsAsHTML) F(ShrinkRows) F(ShowSelectionMargin)         \
    F(ShowResponseHierarchy) F(ShowReplicationConflicts) F(ShowInViewMenu) F(IsDefaultViewFolder) \
    F(IsDefaultDesign) F(HideFromR4Clients) F(HideFromClients) F(HideFromBrowsers)              \
    F(GenerateUniqueKeys) F(ExtendLastColumn) F(CollapseOnOpen) F(AllowPublicAccessUsers)       \
    F(AllowDesignRefreshToModify) F(AllowAllReaders) F(AllowAllAuthors) F(ShowCalendarConflicts)

#define QDVF_DECLARE_LOADING_VALUE QDHANDLE_DECLARE_LOADING_VALUE

/*
 * One column of a view design: its two stored records in host form, its packed data as strings,
 * formula and constant value, and the work it still has to do before it is saved.
 */
class QDAPI QDVFColumnBody : public QDBody {
public:
    explicit QDVFColumnBody(const QDViewFolderBody* view);
    QDVFColumnBody(const QDViewFolderBody* view, const QDVFColumnBody* source);
    /* Read from "$ViewFormat": one column record at *record, its packed data at *packed; both
     * cursors advance and *remaining falls by the packed bytes used. */
    QDVFColumnBody(const QDViewFolderBody* view, char** record, char** packed, DWORD* remaining, QDRESULT* status);
    ~QDVFColumnBody() override;
    QDVFColumnBody(const QDVFColumnBody&) = delete;
    QDVFColumnBody& operator=(const QDVFColumnBody&) = delete;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFCOLUMNBODY; }

    void Init(const QDViewFolderBody* view);
    void Defaults();
    void Free();
    const QDViewFolderBody* GetView() const { return View; }

    QDVFCOLUMN_PROPERTIES(QDVF_DECLARE_VALUE, QDVF_DECLARE_STATUS)
    QDVFCOLUMN_FLAGS(QDVF_DECLARE_FLAG)
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT GetHeadingSortViewFolder(QDViewFolder* view) const;
    QD_NODISCARD QDRESULT SetColumnNumber(DWORD number);
    QD_NODISCARD QDRESULT GetViewFolder(QDViewFolder* view) const;

    /* The work of a save. */
    void UpdateInternalName();
    QD_NODISCARD QDRESULT UpdateFormula();
    QD_NODISCARD QDRESULT UpdateConstantValue();
    /* Bytes of the packed data, after the pending work (whose failure is the result). */
    QD_NODISCARD QDRESULT GetPackedDataSize(DWORD* size);
    QD_NODISCARD QDRESULT Save(char** record, char** packed, char** record2);
    QD_NODISCARD QDRESULT SetViewColumnFormat2(char** record2);
    void UpdateCollateDescriptor(COLLATE_DESCRIPTOR* descriptor) const;
    QD_NODISCARD QDRESULT SaveAlternateCollation(DWORD* number);

    /* The stored records, for the design body (secondary-sort references, counts). */
    VIEW_COLUMN_RECORD& Record() { return Format; }
    const VIEW_COLUMN_RECORD& Record() const { return Format; }
    const VIEW_COLUMN_RECORD2& Record2() const { return Format2; }
    void AdjustSecondaryColumn(DWORD from, DWORD to, long delta);
    /* The bytes of the constant value (empty in a new column). */
    const std::string& GetConstantValue() const { return ConstantValue; }

    /* Pending work bits. */
    static constexpr WORD kCompileFormula = 0x02;
    static constexpr WORD kDropConstant = 0x04;
    static constexpr WORD kGenerateName = 0x08;

private:
    friend class QDVFColumnBodyArray;
    /* 0xC000001E without a view (detached column). */
    QD_NODISCARD QDRESULT CheckAttached() const;
    void ThrowIfDetached() const;
    /* Throws 0xC0000071 in a calendar design. */
    void ThrowIfCalendar() const;
    BOOL IsCalendar() const;
    /* Marks the design changed and its sorting changed. */
    void MarkChanged(DWORD extra = 0) const;
    void SetFlag1(WORD bit, int on);
    /* The font id a style stores as, its face entered in the design note's "$Fonts" first. */
    QD_NODISCARD QDRESULT StoredFontID(const QDFontStyle& style, DWORD* fontID) const;
    QD_NODISCARD QDRESULT SetJustificationBits(WORD mask, int shift, QDVFJUSTIFICATION value);

    VIEW_COLUMN_RECORD Format;
    VIEW_COLUMN_RECORD2 Format2;
    DWORD ColumnNumber;
    std::string ConstantValue;
    const QDViewFolderBody* View;
    WORD Pending;
    QDString FieldName;
    QDFormula Formula;
    QDString InternalName;
    QDString Title;
};

/* The column handle. */
class QDAPI QDVFColumn : public QDHandle<QDVFColumnBody> {
public:
    QDVFColumn() = default;
    QDVFColumn(const QDVFColumn& other) : QDHandle<QDVFColumnBody>(other) {}
    QDVFColumn& operator=(const QDVFColumn& other)
    {
        QDHandle<QDVFColumnBody>::operator=(other);
        return *this;
    }
    QDVFColumn& operator=(QDVFColumnBody* newBody)
    {
        QDHandle<QDVFColumnBody>::operator=(newBody);
        return *this;
    }
    ~QDVFColumn() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVFCOLUMN; }
    QDVFColumnBody* GetColumnBody() const { return body(); }

    QDVFCOLUMN_PROPERTIES(QDVF_DECLARE_VALUE, QDVF_DECLARE_STATUS)
    QDVFCOLUMN_FLAGS(QDVF_DECLARE_FLAG)
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT GetHeadingSortViewFolder(QDViewFolder* view) const;
    QD_NODISCARD QDRESULT GetViewFolder(QDViewFolder* view) const;
    /* The width in whole characters (eighths dropped); setting takes 1 to 8191. */
    DWORD GetWidthInCharacters() const;
    QD_NODISCARD QDRESULT SetWidthInCharacters(DWORD characters);
};

/* The columns of one design, in order. Holds one reference on each column body. */
class QDAPI QDVFColumnBodyArray {
public:
    QDVFColumnBodyArray() = default;
    ~QDVFColumnBodyArray();
    QDVFColumnBodyArray(const QDVFColumnBodyArray&) = delete;
    QDVFColumnBodyArray& operator=(const QDVFColumnBodyArray&) = delete;

    void SetOwner(const QDViewFolderBody* view) { Owner = view; }
    void Allocate(DWORD n);
    QD_NODISCARD QDRESULT Insert(DWORD pos, DWORD n);
    QD_NODISCARD QDRESULT Insert(DWORD pos, QDVFColumnBody* column);
    QD_NODISCARD QDRESULT Delete(DWORD pos, DWORD n);
    void DeleteAll();
    void MoveEntries(DWORD from, DWORD to);

    DWORD GetCount() const { return Count; }
    DWORD GetCapacity() const { return Capacity; }
    QDVFColumnBody* operator[](DWORD index) const { return index < Count ? Table[index] : nullptr; }

private:
    static void Release(QDVFColumnBody* column);

    DWORD Capacity = 0;
    DWORD Count = 0;
    QDVFColumnBody** Table = nullptr;
    const QDViewFolderBody* Owner = nullptr;
};

class QDAPI QDViewFolderBody : public QDNoteBody {
public:
    /* Over an open note of class 8 and design type 14 (else 0xC000003D in *status). Unless flags
     * hold QDVFOPENFLAGS_NO_OPEN the design is opened at once. */
    QDViewFolderBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status, QDVFTYPE type, DWORD flags);
    ~QDViewFolderBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVIEWFOLDERBODY; }
    /* Frees the design; a folder marked for deletion goes with the folder deletion of the platform. */
    QDRESULT Close() override;
    QD_NODISCARD QDRESULT Open(DWORD flags) override;
    QD_NODISCARD QDRESULT Save(WORD flags) override;
    BOOL IsModified() override;
    QDString GetName() override;
    QDString GetAlias() override;

    void Init(QDVFTYPE type, QDDatabaseBody* db);
    void Free();
    void SetClosedErrorCode(QDRESULT code)
    {
        ClosedErrorCode = code;
        OwnNavigator.SetClosedErrorCode(code);
    }
    QD_NODISCARD QDRESULT GetClosedErrorCode() const { return ClosedErrorCode; }

    /* The collection. */
    QD_NODISCARD QDRESULT Open(DWORD flags, QDDatabaseBody* entryDb);
    QD_NODISCARD QDRESULT Open(DWORD flags, const QDString* path, const QDString* server);
    QD_NODISCARD QDRESULT OpenCollection(DWORD flags);
    QD_NODISCARD QDRESULT CreateNavigator(QDVFNavigatorBody** out, const QDVFPosition* start, DWORD depth, DWORD flags);
    QD_NODISCARD QDRESULT GetEntries(QDVFNavigator* out, const QDVFPosition* start, DWORD depth);
    QD_NODISCARD QDRESULT FTSearch(const QDString* query, QDVFNavigator* result, const QDFTSearchOptions* options,
                      const QDVFNavigator* restrictTo);
    void InitializeSummaryIndex(const BYTE* summary, int keep);
    BOOL IsSummaryIndexed() const { return (DesignState & QDVFSTATE_SUMMARY_INDEXED) != 0; }
    WORD GetSummaryIndex(DWORD column) const { return column < SummaryIndex.size() ? SummaryIndex[column] : 0xFFFF; }
    QDVFNavigator& GetOwnNavigator() const { return OwnNavigator; }
    const QDDatabase& GetEntryDatabase() const { return EntryDatabase; }
    DWORD GetOpenFlagsOfView() const { return OpenFlags; }

    /* Folder membership. */
    QD_NODISCARD QDRESULT FolderAddDocuments(IDTABLEHANDLE table);
    QD_NODISCARD QDRESULT FolderRemoveDocuments(IDTABLEHANDLE table);
    QD_NODISCARD QDRESULT FolderAddDocument(DWORD noteid);
    QD_NODISCARD QDRESULT FolderRemoveDocument(DWORD noteid);
    QD_NODISCARD QDRESULT FolderAddDocument(const QDNote& note);
    QD_NODISCARD QDRESULT FolderRemoveDocument(const QDNote& note);
    QD_NODISCARD QDRESULT FolderAddDocuments(const QDVFNavigator& navigator);
    QD_NODISCARD QDRESULT FolderRemoveDocuments(const QDVFNavigator& navigator);
    QD_NODISCARD QDRESULT FolderAddDocuments(const QDViewFolder& view);
    QD_NODISCARD QDRESULT FolderRemoveDocuments(const QDViewFolder& view);
    QD_NODISCARD QDRESULT FolderAddDocuments(const QDNoteArray& notes);
    QD_NODISCARD QDRESULT FolderRemoveDocuments(const QDNoteArray& notes);
    QD_NODISCARD QDRESULT FolderRemoveAllDocuments();
    /* Ids of another database than the entry database name other notes there: 0xC0000031. */
    QD_NODISCARD QDRESULT FolderSameDatabase(const QDDatabaseBody* source) const;
    BOOL IsDesignOpen() const { return (DesignState & QDVFSTATE_OPEN) != 0; }
    DWORD GetDesignState() const { return DesignState; }
    /* Closes and reopens the platform note (without force: not when the design is changed). */
    QD_NODISCARD QDRESULT ReopenNote(int force);

    /* Design storage. */
    QD_NODISCARD QDRESULT InitDesign();
    QD_NODISCARD QDRESULT LoadViewFormat();
    QD_NODISCARD QDRESULT SaveDesign();
    void Defaults();
    QD_NODISCARD QDRESULT InitTableFormat2();
    /* Throws its failures. */
    QDVFTYPE GetType();
    int GetFormulaItem(const char* name, DWORD length, QDFormula* formula, int selection) const;
    int GetTextItem(const char* name, DWORD length, QDText* text);
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    /* Turns a folder design into a view ("F" and "3" off, "$Name" gone). */
    QD_NODISCARD QDRESULT ChangeFolderToView();

    /* Columns. */
    DWORD GetColumnCount() const;
    QD_NODISCARD QDRESULT GetColumn(DWORD index, QDVFColumn* column) const;
    QD_NODISCARD QDRESULT GetColumn(const QDString& title, QDVFColumn* column) const;
    QDString GetColumnTitle(DWORD index) const;
    QD_NODISCARD QDRESULT MapColumnTitle(const QDString* title, DWORD* index) const;
    DWORD GetFirstResponseColumn();
    QD_NODISCARD QDRESULT InsertColumns(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT InsertColumn(DWORD index, const QDVFColumn& source, QDVFColumn* column);
    QD_NODISCARD QDRESULT InsertColumn(DWORD index, QDVFColumn* column);
    QD_NODISCARD QDRESULT DeleteColumns(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT DeleteColumn(QDVFColumn* column);
    const QDVFColumnBodyArray& GetColumns() const { return Columns; }

    /* Design properties, and the status operations that take or give more than one value. */
    QDVIEWFOLDER_PROPERTIES(QDVF_DECLARE_VALUE, QDVF_DECLARE_LOADING_VALUE, QDVF_DECLARE_STATUS)
    QDVIEWFOLDER_FLAGS(QDVF_DECLARE_FLAG)
    QD_NODISCARD QDRESULT GetSelectionFormula(QDFormula* formula);
    QD_NODISCARD QDRESULT GetFormFormula(QDFormula* formula) const;
    /* The action bar of the design note: read from and written into "$ACTIONS" at once. */
    QD_NODISCARD QDRESULT GetActions(QDActions* actions);
    QD_NODISCARD QDRESULT SetActions(const QDActions& actions);

    /* For the columns: marks, the name counter and the view's own records. */
    void MarkDesign(DWORD bits) const { DesignState |= bits; }
    void ClearDesign(DWORD bits) const { DesignState &= ~bits; }
    WORD NextColumnName() const { return TableFormat.ColumnNameCounter++; }
    const VIEW_TABLE_RECORD& GetTableFormat() const { return TableFormat; }
    const VIEW_TABLE_RECORD2& GetTableFormat2() const { return TableFormat2; }
    const VIEW_CALENDAR_RECORD& GetCalendarFormat() const { return CalendarFormat; }
    const QDDesignFlags& GetDesignFlags() const { return DesignFlags; }

private:
    /* 0, or the closed error code while the design is not open. */
    QD_NODISCARD QDRESULT CheckOpen() const;
    /* The checks of an accessor: design open, then the style (0 any, 1 calendar only, 2 never in a
     * calendar); throwing for value getters and flag setters. */
    QD_NODISCARD QDRESULT CheckStyle(int style) const;
    void ThrowCheck(int style) const;
    void SetTableFlag(WORD bits, int on);
    /* Moves the start (or the end) of the calendar's time slots to a whole hour. */
    QD_NODISCARD QDRESULT SetTimeSlotHour(DWORD hour, bool start);
    QD_NODISCARD QDRESULT StoredFontID(const QDFontStyle& style, DWORD* fontID);
    QDFontStyle MakeFont(DWORD fontID);
    /* The steps of the save that throw their failures. */
    void SaveTitle(int folder);
    void SaveSelectionFormula(DWORD count);
    void SaveCollation(DWORD count);
    void SaveViewFormat(DWORD count);
    void SaveFormula(const char* name, const QDFormula& formula);
    void WriteText(const char* name, const QDString& text, WORD flags);
    QDString TitleText() const;

    /* The folder change by table, on the database the folder note lives in. */
    QD_NODISCARD QDRESULT FolderChange(IDTABLEHANDLE table, bool add);
    QD_NODISCARD QDRESULT FolderCheck();


    QDString Alias;
    QDText Authors;
    VIEW_CALENDAR_RECORD CalendarFormat;
    QDRESULT ClosedErrorCode;
    QDVFColumnBodyArray Columns;
    QDString Comment;
    QDDesignFlags DesignFlags;
    DWORD FirstResponseColumn;
    mutable DWORD DesignState;
    QDFormula FormFormula;
    QDString Name;
    DWORD OpenFlags;
    QDText Readers;
    QDFormula SelectionFormula;
    QDString TemplateName;
    mutable VIEW_TABLE_RECORD TableFormat;
    VIEW_TABLE_RECORD2 TableFormat2;
    QDVFTYPE Type;
    QDDatabase EntryDatabase;
    mutable QDVFNavigator OwnNavigator;
    QDObjectList Navigators;
    std::vector<WORD> SummaryIndex;
};

class QDAPI QDViewFolder : public QDNote {
public:
    QDViewFolder() = default;
    QDViewFolder(const QDViewFolder& other) : QDNote(other) {}
    /* Bound to the note, not opened; a note that is no view or folder throws 0xC000003D. */
    QDViewFolder(QDDatabaseBody* db, DWORD noteid);
    QDViewFolder& operator=(const QDViewFolder& other);
    QDViewFolder& operator=(const QDNote& other);
    QDViewFolder& operator=(QDViewFolderBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVIEWFOLDER; }
    /* Opens the design and, unless QDVFOPENFLAGS_DESIGN_ONLY, its collection over the note's own
     * database or the entry database given. */
    QD_NODISCARD QDRESULT Open(DWORD flags = 0) override;
    QD_NODISCARD QDRESULT Open(DWORD flags, const QDDatabase& entryDb);
    QD_NODISCARD QDRESULT Open(DWORD flags, const QDString& path, const QDString& server);

    /* The collection, through the view's own navigator. */
    QDDatabase GetEntryDatabase() const;
    DWORD GetEntryCount() const;
    QD_NODISCARD QDRESULT GetIDTable(IDTABLEHANDLE* table) const;
    QDVFEntry operator[](DWORD index) const;
    QD_NODISCARD QDRESULT Goto(QDNAVIGATION move, QDVFEntry* entry = nullptr) const;
    QD_NODISCARD QDRESULT GetEntry(QDVFEntry* entry) const;
    QD_NODISCARD QDRESULT GetEntry(QDVFEntry* entry, const QDVFPosition& position) const;
    QD_NODISCARD QDRESULT SetPosition(const QDVFPosition& position) const;
    QD_NODISCARD QDRESULT GetPosition(QDVFPosition* position) const;
    QD_NODISCARD QDRESULT ResetPosition() const;
    QD_NODISCARD QDRESULT Refresh() const;
    QD_NODISCARD QDRESULT GetEntries(QDVFNavigator* navigator) const;
    QD_NODISCARD QDRESULT GetDescendants(QDVFNavigator* navigator) const;
    QD_NODISCARD QDRESULT GetDescendants(QDVFNavigator* navigator, DWORD depth) const;
    QD_NODISCARD QDRESULT Find(const QDVFFindKeys& keys, const QDVFFindOptions& options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr) const;
    QD_NODISCARD QDRESULT Find(const QDVFFindKeys& keys, QDVFEntry* entry = nullptr, DWORD* count = nullptr,
                  QDVFNavigator* result = nullptr) const;
    QD_NODISCARD QDRESULT Find(const double& key, const QDVFFindOptions& options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr) const;
    QD_NODISCARD QDRESULT Find(const double& key, QDVFEntry* entry = nullptr, DWORD* count = nullptr,
                  QDVFNavigator* result = nullptr) const;
    QD_NODISCARD QDRESULT Find(const QDDatetime& key, const QDVFFindOptions& options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr) const;
    QD_NODISCARD QDRESULT Find(const QDDatetime& key, QDVFEntry* entry = nullptr, DWORD* count = nullptr,
                  QDVFNavigator* result = nullptr) const;
    QD_NODISCARD QDRESULT Find(const QDString& key, const QDVFFindOptions& options, QDVFEntry* entry = nullptr,
                  DWORD* count = nullptr, QDVFNavigator* result = nullptr) const;
    QD_NODISCARD QDRESULT Find(const QDString& key, QDVFEntry* entry = nullptr, DWORD* count = nullptr,
                  QDVFNavigator* result = nullptr) const;
    QD_NODISCARD QDRESULT FTSearch(const QDString& query, QDVFNavigator* result) const;
    QD_NODISCARD QDRESULT FTSearch(const QDString& query, QDVFNavigator* result, const QDFTSearchOptions& options) const;
    QD_NODISCARD QDRESULT FTSearch(const QDString& query, QDVFNavigator* result, const QDFTSearchOptions& options,
                      const QDVFNavigator& restrictTo) const;

    /* Folder membership: the body is made first, the design need not be open. */
    QD_NODISCARD QDRESULT FolderAddDocument(DWORD noteid);
    QD_NODISCARD QDRESULT FolderAddDocument(const QDNote& note);
    QD_NODISCARD QDRESULT FolderAddDocuments(IDTABLEHANDLE table);
    QD_NODISCARD QDRESULT FolderAddDocuments(const QDVFNavigator& navigator);
    QD_NODISCARD QDRESULT FolderAddDocuments(const QDViewFolder& view);
    QD_NODISCARD QDRESULT FolderAddDocuments(const QDNoteArray& notes);
    QD_NODISCARD QDRESULT FolderRemoveDocument(DWORD noteid);
    QD_NODISCARD QDRESULT FolderRemoveDocument(const QDNote& note);
    QD_NODISCARD QDRESULT FolderRemoveDocuments(IDTABLEHANDLE table);
    QD_NODISCARD QDRESULT FolderRemoveDocuments(const QDVFNavigator& navigator);
    QD_NODISCARD QDRESULT FolderRemoveDocuments(const QDViewFolder& view);
    QD_NODISCARD QDRESULT FolderRemoveDocuments(const QDNoteArray& notes);
    QD_NODISCARD QDRESULT FolderRemoveAllDocuments();
    /* Entry deletion through the view's own navigator. */
    QD_NODISCARD QDRESULT DeleteEntries(const QDVFPosition& position, int deleteDescendants) const;
    QD_NODISCARD QDRESULT DeleteEntries(QDVFEntry* entry, int deleteDescendants) const;
    QD_NODISCARD QDRESULT DeleteAllEntries() const;
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;

    /* Makes sure the handle has a body, without opening its design. */
    QD_NODISCARD QDRESULT CreateViewFolderBody();
    /* Each makes the body first when the handle has none; throws its failure. */
    QDVFTYPE GetType();
    BOOL IsView();
    BOOL IsFolder();
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    /* The view body, or 0xC000001E / 0xC0000059 thrown. */
    QDViewFolderBody* GetViewFolderBody() const;

    int IsPrivate() const;
    QDString GetName() const;
    QDString GetAlias() const;

    /* Columns. */
    DWORD GetColumnCount() const;
    QDString GetColumnTitle(DWORD index) const;
    QD_NODISCARD QDRESULT GetColumn(DWORD index, QDVFColumn* column) const;
    QD_NODISCARD QDRESULT GetColumn(const QDString& title, QDVFColumn* column) const;
    QD_NODISCARD QDRESULT InsertColumns(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT InsertColumn(DWORD index, const QDVFColumn& source, QDVFColumn* column = nullptr);
    QD_NODISCARD QDRESULT InsertColumn(DWORD index, QDVFColumn* column = nullptr);
    QD_NODISCARD QDRESULT AppendColumns(DWORD count);
    QD_NODISCARD QDRESULT AppendColumn(const QDVFColumn& source, QDVFColumn* column = nullptr);
    QD_NODISCARD QDRESULT AppendColumn(QDVFColumn* column = nullptr);
    QD_NODISCARD QDRESULT DeleteColumns(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT DeleteColumn(QDVFColumn* column);
    QD_NODISCARD QDRESULT DeleteColumn(DWORD index);

    /* Design properties (value getters and flag setters throw; the rest return a status). */
    QDVIEWFOLDER_PROPERTIES(QDVF_DECLARE_VALUE, QDVF_DECLARE_VALUE, QDVF_DECLARE_STATUS)
    QDVIEWFOLDER_FLAGS(QDVF_DECLARE_FLAG)
    QD_NODISCARD QDRESULT GetSelectionFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT GetFormFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT GetActions(QDActions* actions) const;
    QD_NODISCARD QDRESULT SetActions(const QDActions& actions);

private:
    /* 0xC000001E for a handle bound to no note, 0xC0000059 for one without a design body. */
    QD_NODISCARD QDRESULT ViewStatus() const;
    /* The forwarding of the two shapes: a value (the failure thrown) or a status (reported). */
    template <class Call>
    auto ForwardValue(Call call) const
    {
        return ForwardValueUnless<QDViewFolderBody>(ViewStatus(), call);
    }
    /* The status form on the view's own navigator. */
    template <class Call>
    QD_NODISCARD QDRESULT ForwardNavigator(Call call) const
    {
        return ForwardView([&](QDViewFolderBody* v) { return call(v->GetOwnNavigator()); });
    }
    /* The form that makes the body first. */
    template <class Call>
    QD_NODISCARD QDRESULT ForwardCreating(Call call)
    {
        if (QDRESULT status = CreateViewFolderBody())
            return QDReport(status);
        return ForwardView(call);
    }
    template <class Call>
    QD_NODISCARD QDRESULT ForwardView(Call call) const
    {
        return ForwardResultUnless<QDViewFolderBody>(ViewStatus(), call);
    }
};

class QDAPI QDViewFolderArray : public QDNoteArray {
public:
    QDViewFolderArray() = default;
    explicit QDViewFolderArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDVIEWFOLDERARRAY; }
    QDViewFolder operator[](DWORD index) const;
};

#endif
