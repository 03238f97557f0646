/*
 * qdform.h: form design notes. QDForm is the handle on a note of design type form; QDFormBody the
 * body of an open one; QDFormArray a note array whose subscript yields forms.
 */
#ifndef QDFORM_H
#define QDFORM_H

#include <vector>

#include "qddesflg.h"
#include "qdformula.h"
#include "qdnote.h"
#include "qdnumber.h"
#include "qdtext.h"
#include "pcform.h"
#include "qdrtext.h"
#include "qdrtobj.h"
#include "qdrttype.h"

/* Replaces every "$TITLE" item of the open note with the name (aliases after "|"). */
QD_NODISCARD QDAPI QDRESULT QDWriteDesignTitle(QDNoteBody* body, const QDString& name);
/* Replaces the items of the name by the placeholder of a field of the data type: a number 0, the
 * minimum time, or an item of data type 0 without value (item flags 0x0100); `flags` are the item
 * flags of the first two. */
QD_NODISCARD QDAPI QDRESULT QDWritePlaceholder(QDNoteBody* note, const QDString& name, WORD datatype, WORD flags);

/* The database a design body is made in, checked before any note is made for it: a null database
 * or status pointer is an assertion failure (0xC0000001, thrown). */
QDAPI QDDatabaseBody* QDRequireDatabase(QDDatabaseBody* db, const QDRESULT* status);

/* Field flags the rich text reads: the kind bits, and the mark of a reference to a shared field. */
#define QDFIELDFLAG_AUTHORS 0x0001u
#define QDFIELDFLAG_NAMES 0x0004u
#define QDFIELDFLAG_READERS 0x0010u
#define QDFIELDFLAG_KEYWORDS 0x0200u
#define QDFIELDFLAG_SHARED 0x0800u
/* The longest field name, in bytes. */
#define QDFIELD_MAX_NAME 32u

/* Value separators: the input set is any of them, the display separator one. */
#define QDSEPARATOR_SPACE 0x0001u
#define QDSEPARATOR_COMMA 0x0002u
#define QDSEPARATOR_SEMICOLON 0x0004u
#define QDSEPARATOR_NEWLINE 0x0008u
#define QDSEPARATOR_BLANKLINE 0x0010u

/* The security flags of a field, bits of its field flags. */
#define QDFIELDSECURITY_PROTECTED 0x0400u
#define QDFIELDSECURITY_SIGN 0x1000u
#define QDFIELDSECURITY_SEAL 0x2000u

enum QDCOMPUTEOPTION : unsigned char {
    QDCOMPUTEOPTION_EDITABLE = 0,
    QDCOMPUTEOPTION_COMPUTED = 1,
    QDCOMPUTEOPTION_COMPUTED_FOR_DISPLAY = 2,
    QDCOMPUTEOPTION_COMPUTED_WHEN_COMPOSED = 3
};

/* Where a names field takes its names from: the choices dialog of the extended record. */
enum QDNAMESCHOICES : unsigned char {
    QDNAMESCHOICES_NONE = 0,
    QDNAMESCHOICES_ADDRESS_DIALOG = 1,
    QDNAMESCHOICES_ACL_DIALOG = 2,
    QDNAMESCHOICES_VIEW_DIALOG = 3
};

/* Where a keywords field takes its choices from: the stored list or formula, or a dialog. */
enum QDKWCHOICES : unsigned char {
    QDKWCHOICES_LIST = 0,
    QDKWCHOICES_FORMULA = 1,
    QDKWCHOICES_ADDRESS_DIALOG = 2,
    QDKWCHOICES_ACL_DIALOG = 3,
    QDKWCHOICES_VIEW_DIALOG = 4
};

/* How a keywords field offers its choices: field flags 0x4000 and 0x8000. */
enum QDKWINTERFACEOPTION : unsigned char {
    QDKWINTERFACEOPTION_DIALOG_LIST = 0,
    QDKWINTERFACEOPTION_CHECKBOX = 1,
    QDKWINTERFACEOPTION_RADIO_BUTTON = 2
};

/* The frame around a keywords field's check boxes or radio buttons. */
enum QDKWFRAMEOPTION : unsigned char {
    QDKWFRAMEOPTION_NONE = 0,
    QDKWFRAMEOPTION_3D = 1,
    QDKWFRAMEOPTION_STANDARD = 2
};

/* The extended field record (CDEXTFIELD, signature 0xFFB0, in pcform.h); its stored fixed part is
 * these 20 bytes, little-endian. The choices database name, the view name and, with 0x0002 in
 * Flags2, the HTML-attributes block follow it. */
#define CDEXTFIELD_SIZE 20u

class QDSharedField;
class QDFormFieldArray;
class QDActions;
class QDGraphic;

/*
 * One form field in rich text: its field record (the older record form is upgraded when read),
 * the extended record that stands right before it when it has one, its font and, for a reference
 * to a shared field, the shared-field note of the database. A field made by name stands in no
 * rich text until it is inserted.
 *
 * Every accessor works on the body's private copy of its records; nothing reaches the note before
 * the rich text is written. Getters, and the setters that answer nothing a caller could act on,
 * throw their failures; the others report them.
 */
class QDAPI QDFormFieldBody : public QDRTElementBody {
public:
    /* Over a stored field record; `extension` is the extended record met right before it (it may
     * be empty). A flagged field whose shared field the database lacks becomes a local field. */
    QDFormFieldBody(WORD signature, WORD pool, DWORD offset, DWORD length, const QDRichText& richText,
                    const QDFontTable& fonts, QDRTTYPE type, QDRTObject* extension);
    /* A new field: 0xC0000019 for a type that is no field type, 0xC0000025 for an empty name and
     * the status of ValidateFieldName, all thrown. */
    QDFormFieldBody(const QDString& name, QDRTTYPE type);
    /* A field of the type without a record, which a copy fills. */
    explicit QDFormFieldBody(QDRTTYPE type);
    /* A body without record and without font style. */
    QDFormFieldBody();
    ~QDFormFieldBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMFIELDBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* Leaves the form's field list and the container. */
    QD_NODISCARD QDRESULT DeleteThis() override;
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                          DWORD mask) override;
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style) override;
    /* The extended record and the field record. */
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT ResetFonts(const QDRichText& target) override;
    /* For a shared field, saves an open shared-field note first; then writes the extended record
     * and the field record with the font's current id. */
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDFontStyle& style);

    /* Read failures are thrown. */
    QDString GetName() const;
    WORD GetDataType() const;
    WORD GetFieldFlags() const;
    QD_NODISCARD QDRESULT GetFontStyle(QDFontStyle* style) const;
    /* A copy of the field's font style. */
    QDFontStyle GetFontStyle() const;

    /* Renames the field: the name checks, then 0xC0000080 when another field of the same rich
     * text has the name. */
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    /* Normalises the record before its form is saved (a shared field first takes the definition
     * of its open shared-field note): 0xC0000083 for a computed field without formula,
     * 0xC0000084 for one whose areas pass 60000 bytes. */
    QD_NODISCARD QDRESULT Validate();

    /* Compute option, multiple values, separators, security, focus (field record and extended
     * record). The getters and the first four setters throw their failures. */
    QDCOMPUTEOPTION GetComputeOption() const;
    QD_NODISCARD QDRESULT SetComputeOption(QDCOMPUTEOPTION option);
    int GetComputeAfterValidation() const;
    QD_NODISCARD QDRESULT SetComputeAfterValidation(int on);
    int GetAllowMultiValues() const;
    QD_NODISCARD QDRESULT SetAllowMultiValues(int on);
    WORD GetDisplayValueSeparator() const;
    QD_NODISCARD QDRESULT SetDisplayValueSeparator(WORD separator);
    WORD GetInputValueSeparators() const;
    QD_NODISCARD QDRESULT SetInputValueSeparators(WORD separators);
    WORD GetSecurityFlags() const;
    /* 0xC0000019 (thrown) for flags that are not 0 and hold none of the three. */
    QD_NODISCARD QDRESULT SetSecurityFlags(WORD flags);
    int GetGiveDefaultFocus() const;
    QD_NODISCARD QDRESULT SetGiveDefaultFocus(int on);
    QDDatetimeFormat GetDatetimeFormat() const;
    QD_NODISCARD QDRESULT SetDatetimeFormat(const QDDatetimeFormat& format);
    QDNumberFormat GetNumberFormat() const;
    QD_NODISCARD QDRESULT SetNumberFormat(const QDNumberFormat& format);

    /* Formulas and help text. A formula without body removes its area; a record that would
     * outgrow its 16-bit length is refused with 0xC000001A before anything changes. */
    QDFormula GetValueFormula() const;
    QD_NODISCARD QDRESULT SetValueFormula(const QDFormula& formula);
    QDFormula GetInputTranslationFormula() const;
    QD_NODISCARD QDRESULT SetInputTranslationFormula(const QDFormula& formula);
    QDFormula GetInputValidationFormula() const;
    QD_NODISCARD QDRESULT SetInputValidationFormula(const QDFormula& formula);
    QDFormula GetHTMLAttributesFormula() const;
    QD_NODISCARD QDRESULT SetHTMLAttributesFormula(const QDFormula& formula);
    QDString GetHelpDescription() const;
    /* At most 255 characters (0xC000001A). */
    QD_NODISCARD QDRESULT SetHelpDescription(const QDString& text);

    /* Choices of keywords fields (0xC0000006 for another field). */
    QDKWCHOICES GetKeywordsChoicesOption() const;
    QD_NODISCARD QDRESULT SetKeywordsChoicesOption(QDKWCHOICES choice);
    QDText GetChoicesList() const;
    QD_NODISCARD QDRESULT SetChoicesList(const QDText& list);
    QDFormula GetChoicesFormula() const;
    QD_NODISCARD QDRESULT SetChoicesFormula(const QDFormula& formula);
    /* Choices of names fields (0xC0000006 for another field). */
    QDNAMESCHOICES GetNamesChoicesOption() const;
    QD_NODISCARD QDRESULT SetNamesChoicesOption(QDNAMESCHOICES choice);
    /* The choices view of keywords and names fields: view (at most 130 bytes), database (at most
     * 256 bytes) and column. */
    QDString GetChoicesView() const;
    QD_NODISCARD QDRESULT SetChoicesView(const QDString& name);
    QDString GetChoicesViewDatabase() const;
    QD_NODISCARD QDRESULT SetChoicesViewDatabase(const QDString& name);
    DWORD GetChoicesViewColumnNumber() const;
    QD_NODISCARD QDRESULT SetChoicesViewColumnNumber(DWORD column);

    /* Interface options of keywords fields, and the options keywords and names fields share. */
    QDKWINTERFACEOPTION GetInterfaceOption() const;
    QD_NODISCARD QDRESULT SetInterfaceOption(QDKWINTERFACEOPTION option);
    int GetAllowValuesNotInList() const;
    QD_NODISCARD QDRESULT SetAllowValuesNotInList(int on);
    QDKWFRAMEOPTION GetInterfaceFrameOption() const;
    QD_NODISCARD QDRESULT SetInterfaceFrameOption(QDKWFRAMEOPTION option);
    /* 1 to 8 columns (0xC000001A otherwise). */
    DWORD GetInterfaceColumnCount() const;
    QD_NODISCARD QDRESULT SetInterfaceColumnCount(DWORD count);
    int GetRefreshFieldsOnChange() const;
    QD_NODISCARD QDRESULT SetRefreshFieldsOnChange(int on);
    int GetRefreshChoicesOnDocRefresh() const;
    QD_NODISCARD QDRESULT SetRefreshChoicesOnDocRefresh(int on);
    int GetDontDisplayHelperButton() const;
    QD_NODISCARD QDRESULT SetDontDisplayHelperButton(int on);
    int GetLookUpNames() const;
    QD_NODISCARD QDRESULT SetLookUpNames(int on);

    /* Bound to a shared field of the database. */
    int IsShared() const { return SharedMark != 0; }
    /* The shared-field note the field is bound to (empty when unbound or not yet resolved). */
    const QDNote& GetSharedFieldNote() const { return SharedField; }
    /* Marks the definition a shared-field note holds as bound to that note; its record stays as
     * it is. */
    void BindDefinition(const QDNote& shared)
    {
        SharedMark = 1;
        SharedField = shared;
    }
    /* Makes a shared field of the database from this field and binds the field to it:
     * 0xC0000007 for a field in no rich text, the warning 0xD0000111 for a shared one. */
    QD_NODISCARD QDRESULT Share();
    /* Binds the field to the shared field (0xC000001E for an empty handle). */
    QD_NODISCARD QDRESULT SetSharedField(const QDSharedField& shared);
    /* A shared field becomes a local definition of its own: the shared field's definition is
     * copied in under this field's place. The warning 0xD0000112 for a local field. */
    QD_NODISCARD QDRESULT Unshare();
    /* The body of the definition the shared-field note holds; the note is opened (and bound,
     * when the field was not yet) and stays open until this body closes. Failures are thrown. */
    QDFormFieldBody* GetSharedDefinition();

    void SetExtendedField(QDRTObject* extension);
    const QDRTObject& GetExtendedField() const { return Extended; }

    /* The extended record. Without one, reading gives the empty record and answers 0; writing an
     * empty record drops it, writing another creates it. The raw operations answer 0xC000001E
     * for a field without extended record. */
    int ExtFieldIsEmpty(CDEXTFIELD& record) const;
    QD_NODISCARD QDRESULT ExtFieldReadODS(CDEXTFIELD* out) const;
    QD_NODISCARD QDRESULT ExtFieldWriteODS(CDEXTFIELD& record);
    QD_NODISCARD QDRESULT ExtFieldRead(DWORD length, char* buffer, DWORD offset) const;
    QD_NODISCARD QDRESULT ExtFieldWrite(DWORD length, char* data, DWORD offset);
    QD_NODISCARD QDRESULT ExtFieldReadODS(WORD structureType, void* buffer, DWORD offset) const;
    QD_NODISCARD QDRESULT ExtFieldWriteODS(WORD structureType, void* data, DWORD offset);
    /* A negative shift, passed in the unsigned word, moves the bytes left. */
    QD_NODISCARD QDRESULT ExtFieldShiftToRight(DWORD length, DWORD shift, DWORD offset);

    /* At most 32 bytes (0xC000001A); no leading digit, and letters, digits, "$", "." or "_"
     * (0xC0000081); 0xC0000017 for the empty name. */
    QD_NODISCARD static QDRESULT ValidateFieldName(const QDString& name);

private:
    QD_NODISCARD QDRESULT ReadFixed(CDFIELDHEADER* header) const;
    QD_NODISCARD QDRESULT WriteFlags(WORD flags);
    /* The whole fixed part, read and written with the record length as it stands in it. */
    QD_NODISCARD QDRESULT ReadRecord(BYTE* fixed) const;
    QD_NODISCARD QDRESULT WriteRecord(const BYTE* fixed);
    /* Replaces one of the six areas of the variable part and moves those behind it. */
    QD_NODISCARD QDRESULT ReplaceArea(int area, const void* data, DWORD n);
    QDFormula AreaFormula(int area) const;
    /* Where the HTML-attributes block starts and how long its code is (0 without block). */
    QD_NODISCARD QDRESULT HTMLBlock(const CDEXTFIELD& ext, DWORD* base, DWORD* length) const;
    QD_NODISCARD QDRESULT SetExtFlag(int second, DWORD bit, int on);
    int GetExtFlag(int second, DWORD bit) const;
    void RequireKind(QDRTTYPE kind) const;
    void RequireChoicesKind() const;
    /* The definition's record, type, extended record and font become this field's own. */
    QD_NODISCARD QDRESULT TakeDefinition(QDFormFieldBody* from);
    /* The shared-field note named like this field in the database of the rich text's note. */
    void ResolveShared(const QDRichText& richText);

    LONG SharedMark;
    QDNote SharedField;
    QDFontStyle FontStyle;
    QDRTObject Extended;
};

/* The handle of a form field. Property operations of a shared field go to the definition the
 * shared-field note holds; those that answer a status report 0xC000001E for a handle without
 * body, the others throw it. */
class QDAPI QDFormField : public QDRTElement {
public:
    QDFormField() = default;
    /* A new free field of that name and field type (see QDFormFieldBody). */
    QDFormField(const QDString& name, QDRTTYPE type);
    QDFormField(QDFormFieldBody* body);
    QDFormField(const QDFormField& other) : QDRTElement(other) {}
    /* A handle on an existing field object (0xC0000021 for another kind, thrown). */
    QDFormField(const QDRTObject& object);
    QDFormField& operator=(const QDFormField& other);
    QDFormField& operator=(const QDRTObject& other);
    QDFormField& operator=(QDFormFieldBody* body);
    ~QDFormField();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMFIELD; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    QDFormFieldBody* GetFormFieldBody() const;
    /* These throw 0xC000001E without a body; name and font are the handle's own body's. */
    QDString GetName() const;
    QDRTTYPE GetRTType() const;
    int IsShared() const;
    QDFontStyle GetFontStyle() const;
    QD_NODISCARD QDRESULT SetFontStyle(const QDFontStyle& style);
    /* The body of the shared field's definition (thrown failures). */
    QDFormFieldBody* GetSharedFormFieldBody() const;

    /* 0xC0000025 for an empty name; the current name changes nothing; a shared field's
     * definition and note are renamed with it (0xC0000030, 0xC000008F). */
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    QD_NODISCARD QDRESULT Validate();
    QD_NODISCARD QDRESULT Share();
    QD_NODISCARD QDRESULT Unshare();
    QD_NODISCARD QDRESULT SetSharedField(const QDSharedField& shared);

    QD_NODISCARD QDRESULT SetComputeOption(QDCOMPUTEOPTION option);
    QD_NODISCARD QDRESULT SetDisplayValueSeparator(WORD separator);
    QD_NODISCARD QDRESULT SetValueFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetDatetimeFormat(const QDDatetimeFormat& format);
    QD_NODISCARD QDRESULT SetNumberFormat(const QDNumberFormat& format);
    QD_NODISCARD QDRESULT SetSecurityFlags(WORD flags);
    QD_NODISCARD QDRESULT SetInputValueSeparators(WORD separators);
    QD_NODISCARD QDRESULT SetInputValidationFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetInputTranslationFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetHTMLAttributesFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetHelpDescription(const QDString& text);
    /* A shared field takes these in its definition and in its own record. */
    QD_NODISCARD QDRESULT SetComputeAfterValidation(int on);
    QD_NODISCARD QDRESULT SetAllowMultiValues(int on);
    QD_NODISCARD QDRESULT SetGiveDefaultFocus(int on);

    QDCOMPUTEOPTION GetComputeOption() const;
    int GetComputeAfterValidation() const;
    int GetAllowMultiValues() const;
    WORD GetDisplayValueSeparator() const;
    WORD GetInputValueSeparators() const;
    WORD GetSecurityFlags() const;
    int GetGiveDefaultFocus() const;
    QDFormula GetValueFormula() const;
    QDFormula GetInputTranslationFormula() const;
    QDFormula GetInputValidationFormula() const;
    QDFormula GetHTMLAttributesFormula() const;
    QDString GetHelpDescription() const;
    QDDatetimeFormat GetDatetimeFormat() const;
    QDNumberFormat GetNumberFormat() const;

protected:
    /* The body property operations go to: the definition of a shared field, else the own body.
     * Thrown failures; Reach answers them. */
    QDFormFieldBody* Target() const;
    QD_NODISCARD QDRESULT Reach(QDFormFieldBody** target) const;
};

/* The handle of a names field (types 46, 47 and 48). */
class QDAPI QDNamesField : public QDFormField {
public:
    QDNamesField() = default;
    /* A new names field; 0xC0000021 (thrown) for a type that is no names type. */
    QDNamesField(const QDString& name, QDRTTYPE type);
    QDNamesField(QDFormFieldBody* body);
    QDNamesField(const QDNamesField& other) : QDFormField(other) {}
    QDNamesField(const QDRTObject& object);
    QDNamesField& operator=(const QDNamesField& other);
    QDNamesField& operator=(const QDRTObject& other);
    QDNamesField& operator=(QDFormFieldBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNAMESFIELD; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    QD_NODISCARD QDRESULT SetChoicesOption(QDNAMESCHOICES choice);
    QD_NODISCARD QDRESULT SetChoicesView(const QDString& name);
    QD_NODISCARD QDRESULT SetChoicesViewDatabase(const QDString& name);
    QD_NODISCARD QDRESULT SetChoicesViewColumnNumber(DWORD column);
    QD_NODISCARD QDRESULT SetLookUpNames(int on);
    QD_NODISCARD QDRESULT SetDontDisplayHelperButton(int on);
    QD_NODISCARD QDRESULT SetAllowValuesNotInList(int on);
    QDNAMESCHOICES GetChoicesOption() const;
    QDString GetChoicesView() const;
    QDString GetChoicesViewDatabase() const;
    DWORD GetChoicesViewColumnNumber() const;
    int GetLookUpNames() const;
    int GetDontDisplayHelperButton() const;
    int GetAllowValuesNotInList() const;
};

/* The handle of a keywords field (type 44). */
class QDAPI QDKeywordsField : public QDFormField {
public:
    QDKeywordsField() = default;
    explicit QDKeywordsField(const QDString& name);
    QDKeywordsField(QDFormFieldBody* body);
    QDKeywordsField(const QDKeywordsField& other) : QDFormField(other) {}
    QDKeywordsField(const QDRTObject& object);
    QDKeywordsField& operator=(const QDKeywordsField& other);
    QDKeywordsField& operator=(const QDRTObject& other);
    QDKeywordsField& operator=(QDFormFieldBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDKEYWORDSFIELD; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    QD_NODISCARD QDRESULT SetChoicesOption(QDKWCHOICES choice);
    QD_NODISCARD QDRESULT SetChoicesList(const QDText& list);
    QD_NODISCARD QDRESULT SetChoicesFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetChoicesView(const QDString& name);
    QD_NODISCARD QDRESULT SetChoicesViewDatabase(const QDString& name);
    QD_NODISCARD QDRESULT SetChoicesViewColumnNumber(DWORD column);
    QD_NODISCARD QDRESULT SetInterfaceOption(QDKWINTERFACEOPTION option);
    QD_NODISCARD QDRESULT SetInterfaceFrameOption(QDKWFRAMEOPTION option);
    QD_NODISCARD QDRESULT SetInterfaceColumnCount(DWORD count);
    QD_NODISCARD QDRESULT SetRefreshFieldsOnChange(int on);
    QD_NODISCARD QDRESULT SetRefreshChoicesOnDocRefresh(int on);
    QD_NODISCARD QDRESULT SetLookUpNames(int on);
    QD_NODISCARD QDRESULT SetDontDisplayHelperButton(int on);
    QD_NODISCARD QDRESULT SetAllowValuesNotInList(int on);
    QDKWCHOICES GetChoicesOption() const;
    QDText GetChoicesList() const;
    QDFormula GetChoicesFormula() const;
    QDString GetChoicesView() const;
    QDString GetChoicesViewDatabase() const;
    DWORD GetChoicesViewColumnNumber() const;
    QDKWINTERFACEOPTION GetInterfaceOption() const;
    QDKWFRAMEOPTION GetInterfaceFrameOption() const;
    DWORD GetInterfaceColumnCount() const;
    int GetRefreshFieldsOnChange() const;
    int GetRefreshChoicesOnDocRefresh() const;
    int GetLookUpNames() const;
    int GetDontDisplayHelperButton() const;
    int GetAllowValuesNotInList() const;
};

/* How a form is offered and what it keeps; the encodings are those of the form's stored records. */
enum QDFORMTYPE : DWORD { QDFORMTYPE_DOCUMENT = 0, QDFORMTYPE_RESPONSE = 1, QDFORMTYPE_RESPONSE_TO_RESPONSE = 2 };
enum QDINCLUDEINMENUOPTION : DWORD {
    QDINCLUDEINMENU_NONE = 0,
    QDINCLUDEINMENU_CREATE_MENU = 1,
    QDINCLUDEINMENU_CASCADE = 2
};
enum QDVERSIONINGOPTION : DWORD {
    QDVERSIONING_NONE = 0,
    QDVERSIONING_NEW_AS_RESPONSES = 0x4000,
    QDVERSIONING_PRIOR_AS_RESPONSES = 0x8000,
    QDVERSIONING_NEW_AS_SIBLINGS = 0x0080
};
enum QDCONTEXTPANEOPTION : DWORD { QDCONTEXTPANE_NONE = 0, QDCONTEXTPANE_DOCLINK = 1, QDCONTEXTPANE_PARENT = 2 };
enum QDINHERITDOCOPTION : DWORD {
    QDINHERITDOC_NONE = 0,
    QDINHERITDOC_RICHTEXT = 1,
    QDINHERITDOC_COLLAPSED = 2,
    QDINHERITDOC_LINK = 3
};
enum QDAUTOLAUNCHOBJECTTYPE : DWORD {
    QDAUTOLAUNCH_NONE = 0,
    QDAUTOLAUNCH_OLE_OBJECT = 2,
    QDAUTOLAUNCH_FIRST_ATTACHMENT = 4,
    QDAUTOLAUNCH_FIRST_LINK = 8
};
enum QDCREATEOBJECTINFIELDOPTION : DWORD {
    QDCREATEOBJECT_FIRST_FIELD = 1,
    QDCREATEOBJECT_BEGINNING = 2,
    QDCREATEOBJECT_NAMED_FIELD = 4
};

/* The form's truth-value properties; each has a getter and a setter of that name on the form body
 * and the form handle. */
#define QDFORM_TRUTH_PROPERTIES(X)                                                                 \
    X(InheritFormulaValues) X(ShowMailSendOnClose) X(RefreshFieldsAutomatically) X(StoreFormInDocument) \
    X(HideBackgroundGraphicIn16ColorMode) X(EditOnOpen) X(CreateVersionsAutomatically)             \
    X(IsAnonymousForm) X(DisableFieldExchange) X(LaunchOLEObjectInPlace) X(PresentDocumentAsDialog) \
    X(HideFromR4Clients) X(HideFromClients) X(HideFromBrowsers) X(AllowDesignRefreshToModify)      \
    X(IncludeInSearchBuilder) X(MergeReplicationConflicts) X(AllowAllAuthors) X(AllowAllReaders)   \
    X(AllowPublicAccessUsers) X(DisablePrintingAndCopying) X(UserCanOverrideBackground)

/* Which of them a value stands for (the order of the list above). */
enum class QDFormTruth : int {
#define QDFORM_TRUTH_NAME(Name) Name,
    QDFORM_TRUTH_PROPERTIES(QDFORM_TRUTH_NAME)
#undef QDFORM_TRUTH_NAME
};

/*
 * The body of an open form. Opening reads the form's design items into members; a property change
 * is held here and marks the item group that stores it, and Save writes exactly the marked groups
 * before it saves the note. The rich text, the fields' items and the subform list live in the note.
 */
class QDAPI QDFormBody : public QDNoteBody {
public:
    /* Over an open design note; 0xC000003D in *status when it is no form, else the status of Open. */
    QDFormBody(QDDatabaseBody* db, NOTEHANDLE notehandle, QDRESULT* status);
    /* A new form (note type 0x00010004) named through SetName: 0xC0000025 for an empty name, and a
     * name SetName refuses leaves its status (the caller discards the body). */
    QDFormBody(QDDatabaseBody* db, const QDString& name, QDRESULT* status);
    ~QDFormBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMBODY; }
    QDRESULT Close() override;
    QDString GetAlias() override { return Alias; }
    QDString GetName() override { return Name; }
    BOOL IsModified() override;
    /* 0xD0000100 when the form is open already. */
    QD_NODISCARD QDRESULT Open(DWORD flags) override;
    /* The fields' items, then every marked group ("$TITLE" first, "$Info" last), then the note. */
    QD_NODISCARD QDRESULT Save(WORD flags) override;

    BOOL IsFormOpen() const { return Opened; }
    QD_NODISCARD QDRESULT InitFormBody();
    /* The records, truth values and marks of a new form. */
    void Defaults();
    /* TRUE when the item exists and holds a compiled formula, which goes into `formula`. */
    int GetFormulaItem(const char* name, DWORD namelength, QDFormula* formula) const;

    /* Name and alias: 0xC000007C, 0xC0000025 for an empty text, 0xC000007D for one of more than
     * 129 bytes (aliases included), 0xC0000019 for an empty first entry, 0xC000007E for a name
     * another form has. Entries after the first, separated by "|", become the alias. */
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    QD_NODISCARD QDRESULT SetAlias(const QDString& alias);
    /* Brings the auto-launch record and the "$Info" flag words into agreement; always 0. */
    QD_NODISCARD QDRESULT ValidateAutoLaunch();
    /* The "$Body" rich text, made empty when the note has none. */
    QD_NODISCARD QDRESULT GetFormBody(QDRichText* richText);

    /* The form's field objects, gathered from its "$Body" rich text (fields in the subform
     * references after the others) when first needed. Building the list takes "$Fields" and the
     * fields' placeholder items out of the note; Save writes them again from the list. */
    QD_NODISCARD QDRESULT InitFormFieldObjectList();
    /* Writes the placeholder items and "$Fields" from the list (a step of Save). */
    QD_NODISCARD QDRESULT SyncFormFields();
    QD_NODISCARD QDRESULT AddPlaceHolder(QDFormFieldBody* field);
    /* 0xC000007C for a form that is not open, 0xC0000019 for a null field, 0xC000001E for a closed
     * one; a field listed already is no error, one not listed gives 0xD00000FD. */
    QD_NODISCARD QDRESULT AddFormField(QDFormFieldBody* field);
    QD_NODISCARD QDRESULT RemoveFormField(QDFormFieldBody* field);
    DWORD GetFormFieldCount();
    QDFormFieldBody* GetFormFieldAt(DWORD index);
    /* A snapshot of the listed fields of the type (40 or a type below it, else 0xC0000019), held
     * by the form until it closes; the warning 0xD00000FD when it is empty. */
    QD_NODISCARD QDRESULT GetFormFields(QDFormFieldArray* array, QDRTTYPE type);
    /* The first listed field of the name: 0xC0000025, 0xC0000019, 0xC0000003 when there is none. */
    QD_NODISCARD QDRESULT GetFormField(const QDString& name, QDFormField* field);
    /* Thrown failures. */
    int HasFormField(const QDString& name);
    /* Appends the name to "$SubForms" (made when missing): 0xC000007C, 0xC0000025 for an empty
     * name, 0xC0000041 for a name already listed. */
    QD_NODISCARD QDRESULT AddSubform(const QDString& name);
    /* Takes the name out of "$SubForms" (the item goes with its last entry); 0xD00000FD when it is
     * not listed. */
    QD_NODISCARD QDRESULT RemoveSubform(const QDString& name);

    /* Truth-value properties: getters throw 0xC000007C when the form is not open. */
    int GetTruth(QDFormTruth which) const;
    void SetTruth(QDFormTruth which, int on);
#define QDFORM_TRUTH_ACCESSORS(Name)                                                               \
    int Get##Name() const { return GetTruth(QDFormTruth::Name); }                                   \
    void Set##Name(int on) { SetTruth(QDFormTruth::Name, on); }
    QDFORM_TRUTH_PROPERTIES(QDFORM_TRUTH_ACCESSORS)
#undef QDFORM_TRUTH_ACCESSORS
    /* The note's class word, changed at once (note type 0x18004 or 0x10004). */
    int GetIsDefaultForm() const;
    QD_NODISCARD QDRESULT SetIsDefaultForm(int on);
    /* The "H" flag of "$WebFlags", changed at once; failures are thrown. */
    int GetTreatContentsAsHTML() const;
    void SetTreatContentsAsHTML(int on);

    /* Value properties: getters throw 0xC000007C when the form is not open; setters return it. */
    WORD GetBackgroundColor() const;
    QD_NODISCARD QDRESULT SetBackgroundColor(WORD index);
    DWORD GetHideDocumentWhenFlags() const;
    QD_NODISCARD QDRESULT SetHideDocumentWhenFlags(DWORD flags);
    DWORD GetLaunchObjectWhenFlags() const;
    QD_NODISCARD QDRESULT SetLaunchObjectWhenFlags(DWORD flags);
    QDAUTOLAUNCHOBJECTTYPE GetAutoLaunchObjectType() const;
    QD_NODISCARD QDRESULT SetAutoLaunchObjectType(QDAUTOLAUNCHOBJECTTYPE type);
    QDCREATEOBJECTINFIELDOPTION GetCreateObjectInFieldOption() const;
    QD_NODISCARD QDRESULT SetCreateObjectInFieldOption(QDCREATEOBJECTINFIELDOPTION option);
    QDString GetCreateObjectInFieldName() const;
    QD_NODISCARD QDRESULT SetCreateObjectInFieldName(const QDString& name);
    QDString GetInheritDocumentFieldName() const;
    QD_NODISCARD QDRESULT SetInheritDocumentFieldName(const QDString& name);
    QDINHERITDOCOPTION GetInheritDocumentOption() const;
    QD_NODISCARD QDRESULT SetInheritDocumentOption(QDINHERITDOCOPTION option);
    QDCONTEXTPANEOPTION GetContextPaneOption() const;
    QD_NODISCARD QDRESULT SetContextPaneOption(QDCONTEXTPANEOPTION option);
    QDVERSIONINGOPTION GetVersioningOption() const;
    QD_NODISCARD QDRESULT SetVersioningOption(QDVERSIONINGOPTION option);
    QDFORMTYPE GetFormType() const;
    QD_NODISCARD QDRESULT SetFormType(const QDFORMTYPE type);
    QDINCLUDEINMENUOPTION GetIncludeInMenuOption() const;
    QD_NODISCARD QDRESULT SetIncludeInMenuOption(QDINCLUDEINMENUOPTION option);
    QDString GetInheritsFromTemplateName() const;
    QD_NODISCARD QDRESULT SetInheritsFromTemplateName(const QDString& name);
    QDText GetReaders() const;
    QD_NODISCARD QDRESULT SetReaders(const QDText& readers);
    QDText GetAuthors() const;
    QD_NODISCARD QDRESULT SetAuthors(const QDText& authors);
    QDText GetDefaultEncryptionKeys() const;
    /* The form's list becomes a handle on the caller's value; no open check. */
    void SetDefaultEncryptionKeys(const QDText& keys);
    /* 0xC0000017 for a null out; 0xD00000FD (an empty formula in out) when the form has none. */
    QD_NODISCARD QDRESULT GetHTMLAttributesFormula(QDFormula* formula);
    QD_NODISCARD QDRESULT SetHTMLAttributesFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT GetWebQueryOpenFormula(QDFormula* formula);
    QD_NODISCARD QDRESULT SetWebQueryOpenFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT GetWebQuerySaveFormula(QDFormula* formula);
    QD_NODISCARD QDRESULT SetWebQuerySaveFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT GetWindowTitleFormula(QDFormula* formula);
    QD_NODISCARD QDRESULT SetWindowTitleFormula(const QDFormula& formula);
    /* The action bar "$ACTIONS" and the background graphic "$Background", changed at once. */
    QD_NODISCARD QDRESULT SetActions(const QDActions& actions);
    QD_NODISCARD QDRESULT GetActions(QDActions* actions);
    QD_NODISCARD QDRESULT SetBackgroundGraphic(const QDGraphic& graphic);
    QD_NODISCARD QDRESULT GetBackgroundGraphic(QDGraphic* graphic);
    QD_NODISCARD QDRESULT RemoveBackgroundGraphic();

    /* The stored images, for tests and tools. */
    const CDFORMINFO& GetInfoRecord() const { return Info; }
    const CDFORMLAUNCH& GetLaunchRecord() const { return Launch; }

private:
    /* Change marks: the item groups Save must write. */
    enum : DWORD {
        MarkTitle = 0x0001,
        MarkHTMLAttributes = 0x0002,
        MarkWebQueryOpen = 0x0004,
        MarkWebQuerySave = 0x0008,
        MarkWindowTitle = 0x0010,
        MarkLaunch = 0x0020,
        MarkMerge = 0x0040,
        MarkTemplate = 0x0080,
        MarkAuthors = 0x0100,
        MarkReaders = 0x0200,
        MarkPublicAccess = 0x0400,
        MarkKeys = 0x0800,
        MarkPrivate = 0x1000,
        MarkBackground = 0x2000,
        MarkInfo = 0x4000
    };
    /* 0xC000007C unless the form is open. */
    QD_NODISCARD QDRESULT OpenCheck() const;
    void ThrowIfNotOpen() const;
    QD_NODISCARD QDRESULT ReadStoredItems();
    /* The fixed part of the first record of a composite item (0xC0000003 for another signature),
     * and the name of `namelength` bytes behind it when `name` is given. */
    QD_NODISCARD QDRESULT ReadRecord(const char* item, WORD signature, WORD odstype, void* image, QDString* name,
                        DWORD namelength);
    QD_NODISCARD QDRESULT WriteRecord(const char* item, WORD odstype, const void* image, const QDString& name);
    QD_NODISCARD QDRESULT WriteGroups();
    QD_NODISCARD QDRESULT WriteFormula(const char* item, const QDFormula& formula);
    QD_NODISCARD QDRESULT WritePresence(const char* item, int present, bool rewrite);
    QD_NODISCARD QDRESULT WriteList(const char* item, const QDText& list, int remove);
    QD_NODISCARD QDRESULT GetFormula(const QDFormula& held, QDFormula* out) const;
    QD_NODISCARD QDRESULT SetFormula(QDFormula* held, const QDFormula& formula, DWORD mark);
    QD_NODISCARD QDRESULT SetLaunchValue(DWORD* field, DWORD value, bool valid);
    QD_NODISCARD QDRESULT SetInfoValue(WORD* word, WORD clear, WORD set, bool valid);
    /* The field lookup: the field body of the name, null when there is none. */
    QD_NODISCARD QDRESULT FindFormField(const QDString& name, QDFormFieldBody** found);
    QD_NODISCARD QDRESULT CollectFields();
    /* The checks of adding or removing a field, then the list built: 0 when both may go on. */
    QD_NODISCARD QDRESULT FieldListFor(const QDFormFieldBody* field);

    bool FieldListBuilt = false;
    std::vector<QDFormField> FieldList;
    QDString Alias;
    QDString Name;
    QDFormula HTMLAttributes;
    QDFormula WebQueryOpen;
    QDFormula WebQuerySave;
    QDFormula WindowTitle;
    QDString InheritFieldName;
    QDText EncryptionKeys;
    QDText Authors;
    QDText Readers;
    CDFORMINFO Info{};
    CDFORMLAUNCH Launch{};
    QDString CreateFieldName;
    QDString TemplateName;
    QDDesignFlags Flags;
    BOOL NewForm = FALSE;
    BOOL Opened = FALSE;
    DWORD Marks = 0;
    BOOL MergeConflicts = FALSE;
    BOOL AllAuthors = FALSE;
    BOOL AllReaders = FALSE;
    BOOL PublicAccess = FALSE;
    BOOL KeepPrivate = FALSE;
    BOOL OverrideBackground = FALSE;
};

/*
 * The handle of a form. Each operation checks that the handle is bound (0xC000001E) and open
 * (0xC000003B) and then forwards to the body; status operations return those statuses, the others
 * throw them.
 */
class QDAPI QDForm : public QDNote {
public:
    QDForm() = default;
    QDForm(const QDForm& other);
    /* Throws 0xC000003D for a handle of another design class or a body that is no form body. */
    QDForm(const QDNote& other);
    /* Bound to the note, not opened; a note that is no form throws 0xC000003D. */
    QDForm(QDDatabaseBody* db, DWORD noteid);
    QDForm& operator=(const QDForm& other);
    QDForm& operator=(const QDNote& other);
    /* Throws 0xC000003D (always) for a body of another class; a null body empties the handle. */
    QDForm& operator=(QDFormBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORM; }
    void ValidateNoteType(const QDNote& other) const override;
    void ValidateNoteType(const QDNoteBody* body) const override;
    void ValidateNoteType(DWORD notetype) const override;

    QDFormBody* GetFormDesignBody() const { return static_cast<QDFormBody*>(GetNoteBody()); }

    /* 0xC000001E bound to no note, 0xC000003B not open; else the body's operation. */
    QD_NODISCARD QDRESULT GetFormFields(QDFormFieldArray* array, QDRTTYPE type) const;
    QD_NODISCARD QDRESULT GetFormField(const QDString& name, QDFormField* field) const;
    int HasFormField(const QDString& name) const;
    QD_NODISCARD QDRESULT GetFormBody(QDRichText* richText) const;
    QDString GetName() const;
    QDString GetAlias() const;
    QD_NODISCARD QDRESULT SetName(const QDString& name) const;
    QD_NODISCARD QDRESULT SetAlias(const QDString& alias) const;

#define QDFORM_TRUTH_HANDLE(Name)                                                                  \
    int Get##Name() const;                                                                          \
    void Set##Name(int on) const;
    QDFORM_TRUTH_PROPERTIES(QDFORM_TRUTH_HANDLE)
#undef QDFORM_TRUTH_HANDLE
    int GetIsDefaultForm() const;
    QD_NODISCARD QDRESULT SetIsDefaultForm(int on) const;
    int GetTreatContentsAsHTML() const;
    void SetTreatContentsAsHTML(int on) const;

    WORD GetBackgroundColor() const;
    QD_NODISCARD QDRESULT SetBackgroundColor(WORD index) const;
    DWORD GetHideDocumentWhenFlags() const;
    QD_NODISCARD QDRESULT SetHideDocumentWhenFlags(DWORD flags) const;
    DWORD GetLaunchObjectWhenFlags() const;
    QD_NODISCARD QDRESULT SetLaunchObjectWhenFlags(DWORD flags) const;
    QDAUTOLAUNCHOBJECTTYPE GetAutoLaunchObjectType() const;
    QD_NODISCARD QDRESULT SetAutoLaunchObjectType(QDAUTOLAUNCHOBJECTTYPE type) const;
    QDCREATEOBJECTINFIELDOPTION GetCreateObjectInFieldOption() const;
    QD_NODISCARD QDRESULT SetCreateObjectInFieldOption(QDCREATEOBJECTINFIELDOPTION option) const;
    QDString GetCreateObjectInFieldName() const;
    QD_NODISCARD QDRESULT SetCreateObjectInFieldName(const QDString& name) const;
    QDString GetInheritDocumentFieldName() const;
    QD_NODISCARD QDRESULT SetInheritDocumentFieldName(const QDString& name) const;
    QDINHERITDOCOPTION GetInheritDocumentOption() const;
    QD_NODISCARD QDRESULT SetInheritDocumentOption(QDINHERITDOCOPTION option) const;
    QDCONTEXTPANEOPTION GetContextPaneOption() const;
    QD_NODISCARD QDRESULT SetContextPaneOption(QDCONTEXTPANEOPTION option) const;
    QDVERSIONINGOPTION GetVersioningOption() const;
    QD_NODISCARD QDRESULT SetVersioningOption(QDVERSIONINGOPTION option) const;
    QDFORMTYPE GetFormType() const;
    QD_NODISCARD QDRESULT SetFormType(const QDFORMTYPE type) const;
    QDINCLUDEINMENUOPTION GetIncludeInMenuOption() const;
    QD_NODISCARD QDRESULT SetIncludeInMenuOption(QDINCLUDEINMENUOPTION option) const;
    QDString GetInheritsFromTemplateName() const;
    QD_NODISCARD QDRESULT SetInheritsFromTemplateName(const QDString& name) const;
    QDText GetReaders() const;
    QD_NODISCARD QDRESULT SetReaders(const QDText& readers) const;
    QDText GetAuthors() const;
    QD_NODISCARD QDRESULT SetAuthors(const QDText& authors) const;
    QDText GetDefaultEncryptionKeys() const;
    void SetDefaultEncryptionKeys(const QDText& keys) const;
    QD_NODISCARD QDRESULT GetHTMLAttributesFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT SetHTMLAttributesFormula(const QDFormula& formula) const;
    QD_NODISCARD QDRESULT GetWebQueryOpenFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT SetWebQueryOpenFormula(const QDFormula& formula) const;
    QD_NODISCARD QDRESULT GetWebQuerySaveFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT SetWebQuerySaveFormula(const QDFormula& formula) const;
    QD_NODISCARD QDRESULT GetWindowTitleFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT SetWindowTitleFormula(const QDFormula& formula) const;
    QD_NODISCARD QDRESULT SetActions(const QDActions& actions) const;
    QD_NODISCARD QDRESULT GetActions(QDActions* actions) const;
    QD_NODISCARD QDRESULT SetBackgroundGraphic(const QDGraphic& graphic) const;
    QD_NODISCARD QDRESULT GetBackgroundGraphic(QDGraphic* graphic) const;
    QD_NODISCARD QDRESULT RemoveBackgroundGraphic() const;
};

class QDAPI QDFormArray : public QDNoteArray {
public:
    QDFormArray() = default;
    explicit QDFormArray(const QDDatabase& db) : QDNoteArray(db) {}

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMARRAY; }
    /* The form at the position; 0xC000003D for a note that is no form. */
    QDForm operator[](DWORD index) const;
};

/*
 * The checks every design handle shares (each throws 0xC000003D). A body must be of the handle's
 * body class; a handle to copy must be of the handle's own class, or a plain note where the
 * handle takes one, and its body, when it has one, of the body class. The note type a handle
 * caches is not looked at: a plain note bound but not open passes whatever its class.
 */
QDAPI void QDCheckDesignBody(const QDNoteBody* body, QDCLASSID bodyclass);
QDAPI void QDCheckDesignHandle(const QDNote& other, QDCLASSID own, QDCLASSID bodyclass, int plainToo = 1);

#endif
