/*
 * qdform.cpp: the form handle's operations. It holds no form state: each checks that the handle is
 * bound and open and forwards to the form body. Its rule: status operations return the handle's
 * status, value operations throw it.
 */
#include "qdform.h"

#define QDFORM_RESULT(Name, Params, Args)                                                          \
    QDRESULT QDForm::Name Params const                                                            \
    {                                                                                              \
        return ForwardResultUnless<QDFormBody>(NoteStatus(),                                       \
                                               [&](QDFormBody* form) { return form->Name Args; }); \
    }
#define QDFORM_VALUE(Type, Name, Params, Args)                                                     \
    Type QDForm::Name Params const                                                                \
    {                                                                                              \
        return ForwardValueUnless<QDFormBody>(NoteStatus(),                                        \
                                              [&](QDFormBody* form) { return form->Name Args; });  \
    }

QDFORM_RESULT(GetFormFields, (QDFormFieldArray* array, QDRTTYPE type), (array, type))
QDFORM_RESULT(GetFormField, (const QDString& name, QDFormField* field), (name, field))
QDFORM_RESULT(GetFormBody, (QDRichText* richText), (richText))
QDFORM_RESULT(SetName, (const QDString& name), (name))
QDFORM_RESULT(SetAlias, (const QDString& alias), (alias))
QDFORM_RESULT(SetIsDefaultForm, (int on), (on))
QDFORM_RESULT(SetBackgroundColor, (WORD index), (index))
QDFORM_RESULT(SetHideDocumentWhenFlags, (DWORD flags), (flags))
QDFORM_RESULT(SetLaunchObjectWhenFlags, (DWORD flags), (flags))
QDFORM_RESULT(SetAutoLaunchObjectType, (QDAUTOLAUNCHOBJECTTYPE type), (type))
QDFORM_RESULT(SetCreateObjectInFieldOption, (QDCREATEOBJECTINFIELDOPTION option), (option))
QDFORM_RESULT(SetCreateObjectInFieldName, (const QDString& name), (name))
QDFORM_RESULT(SetInheritDocumentFieldName, (const QDString& name), (name))
QDFORM_RESULT(SetInheritDocumentOption, (QDINHERITDOCOPTION option), (option))
QDFORM_RESULT(SetContextPaneOption, (QDCONTEXTPANEOPTION option), (option))
QDFORM_RESULT(SetVersioningOption, (QDVERSIONINGOPTION option), (option))
QDFORM_RESULT(SetFormType, (const QDFORMTYPE type), (type))
QDFORM_RESULT(SetIncludeInMenuOption, (QDINCLUDEINMENUOPTION option), (option))
QDFORM_RESULT(SetInheritsFromTemplateName, (const QDString& name), (name))
QDFORM_RESULT(SetReaders, (const QDText& readers), (readers))
QDFORM_RESULT(SetAuthors, (const QDText& authors), (authors))
QDFORM_RESULT(GetHTMLAttributesFormula, (QDFormula* formula), (formula))
QDFORM_RESULT(SetHTMLAttributesFormula, (const QDFormula& formula), (formula))
QDFORM_RESULT(GetWebQueryOpenFormula, (QDFormula* formula), (formula))
QDFORM_RESULT(SetWebQueryOpenFormula, (const QDFormula& formula), (formula))
QDFORM_RESULT(GetWebQuerySaveFormula, (QDFormula* formula), (formula))
QDFORM_RESULT(SetWebQuerySaveFormula, (const QDFormula& formula), (formula))
QDFORM_RESULT(GetWindowTitleFormula, (QDFormula* formula), (formula))
QDFORM_RESULT(SetWindowTitleFormula, (const QDFormula& formula), (formula))
QDFORM_RESULT(SetActions, (const QDActions& actions), (actions))
QDFORM_RESULT(GetActions, (QDActions* actions), (actions))
QDFORM_RESULT(SetBackgroundGraphic, (const QDGraphic& graphic), (graphic))
QDFORM_RESULT(GetBackgroundGraphic, (QDGraphic* graphic), (graphic))
QDFORM_RESULT(RemoveBackgroundGraphic, (), ())
QDFORM_VALUE(int, HasFormField, (const QDString& name), (name))
QDFORM_VALUE(QDString, GetName, (), ())
QDFORM_VALUE(QDString, GetAlias, (), ())
QDFORM_VALUE(int, GetIsDefaultForm, (), ())
QDFORM_VALUE(int, GetTreatContentsAsHTML, (), ())
QDFORM_VALUE(void, SetTreatContentsAsHTML, (int on), (on))
QDFORM_VALUE(WORD, GetBackgroundColor, (), ())
QDFORM_VALUE(DWORD, GetHideDocumentWhenFlags, (), ())
QDFORM_VALUE(DWORD, GetLaunchObjectWhenFlags, (), ())
QDFORM_VALUE(QDAUTOLAUNCHOBJECTTYPE, GetAutoLaunchObjectType, (), ())
QDFORM_VALUE(QDCREATEOBJECTINFIELDOPTION, GetCreateObjectInFieldOption, (), ())
QDFORM_VALUE(QDString, GetCreateObjectInFieldName, (), ())
QDFORM_VALUE(QDString, GetInheritDocumentFieldName, (), ())
QDFORM_VALUE(QDINHERITDOCOPTION, GetInheritDocumentOption, (), ())
QDFORM_VALUE(QDCONTEXTPANEOPTION, GetContextPaneOption, (), ())
QDFORM_VALUE(QDVERSIONINGOPTION, GetVersioningOption, (), ())
QDFORM_VALUE(QDFORMTYPE, GetFormType, (), ())
QDFORM_VALUE(QDINCLUDEINMENUOPTION, GetIncludeInMenuOption, (), ())
QDFORM_VALUE(QDString, GetInheritsFromTemplateName, (), ())
QDFORM_VALUE(QDText, GetReaders, (), ())
QDFORM_VALUE(QDText, GetAuthors, (), ())
QDFORM_VALUE(QDText, GetDefaultEncryptionKeys, (), ())
QDFORM_VALUE(void, SetDefaultEncryptionKeys, (const QDText& keys), (keys))

#define QDFORM_TRUTH_FORWARD(Name)                                                                 \
    QDFORM_VALUE(int, Get##Name, (), ())                                                           \
    QDFORM_VALUE(void, Set##Name, (int on), (on))
QDFORM_TRUTH_PROPERTIES(QDFORM_TRUTH_FORWARD)

