/*
 * qdrtactn.h: action hotspots: rich text that runs a formula, script code or simple actions when
 * it is activated. The action lives in the data of the hotspot's begin record; a script's compiled
 * code rides in a script object record right behind it, which the body keeps beside its contents.
 */
#ifndef QDRTACTN_H
#define QDRTACTN_H

#include "qdhotspt.h"
#include "qdsimact.h"

class QDGraphic;

class QDAPI QDActionHotspotBody : public QDHotspotBody {
public:
    /* A new hotspot that runs nothing yet: begin record of hotspot type 2 and its end record. */
    explicit QDActionHotspotBody(WORD signature);
    /* Over a begin record the parser found in the item's memory. */
    QDActionHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* New hotspots that run the action; an empty action throws 0xC0000019 (a script with neither
     * source nor object code 0xC0000017), a failure to store it its status. */
    explicit QDActionHotspotBody(const QDSimpleActions& actions);
    explicit QDActionHotspotBody(const QDSimpleAction& action);
    explicit QDActionHotspotBody(const QDFormula& formula);
    explicit QDActionHotspotBody(const QDOrvaneScript& script);

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIONHOTSPOTBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The script object stands right behind the begin record, in front of the contents. */
    void GetMemberRecords(std::vector<const QDRTObjectBody*>* leads, const QDRTObjectBody** trail) const override;

    /* The kind of action the begin record says; 0 for a begin record of signature 0xFFA9.
     * A record that cannot be read throws. */
    QDACTIONTYPE GetActionType() const;
    QD_NODISCARD QDRESULT SetSimpleActions(const QDSimpleActions& actions);
    QD_NODISCARD QDRESULT SetSimpleAction(const QDSimpleAction& action);
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetOrvaneScript(const QDOrvaneScript& script);
    /* 0xC0000023 when the hotspot runs another kind of action. */
    QD_NODISCARD QDRESULT GetSimpleActions(QDSimpleActions* actions) const;
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT GetOrvaneScript(QDOrvaneScript* script) const;
    /* Keeps the record that carries the compiled script; 0xC0000017 for none. */
    QD_NODISCARD QDRESULT SetQSObject(QDRTObject* object);
    const QDRTObject& GetQSObject() const { return ScriptObject; }

private:
    /* The fixed part of the begin record with a new action's flags and data length. */
    QD_NODISCARD QDRESULT WriteBegin(DWORD flags, DWORD dataLength, QDRESULT wrongSignature);
    /* The begin record rewritten to run the action the data holds; the script object goes only
     * once the new action is in place. */
    QD_NODISCARD QDRESULT StoreAction(DWORD flags, const char* data, DWORD length, QDRESULT wrongSignature);
    void MakeNew();

    QDRTObject ScriptObject;
};

class QDAPI QDActionHotspot : public QDHotspot {
public:
    QDActionHotspot() = default;
    QDActionHotspot(const QDActionHotspot& other) : QDHotspot(other) {}
    /* Throws 0xC000001E for an empty object, 0xC0000021 for one of another kind. */
    QDActionHotspot(const QDRTObject& object);
    /* New hotspots without contents that run the action (constructor failures are thrown). */
    explicit QDActionHotspot(const QDSimpleActions& actions);
    explicit QDActionHotspot(const QDSimpleAction& action);
    explicit QDActionHotspot(const QDOrvaneScript& script);
    explicit QDActionHotspot(const QDFormula& formula);
    /* The same whose only content is a text run of the text; 0xC000000B before the library is
     * started. */
    QDActionHotspot(const QDSimpleActions& actions, const QDString& text);
    QDActionHotspot(const QDSimpleAction& action, const QDString& text);
    QDActionHotspot(const QDOrvaneScript& script, const QDString& text);
    QDActionHotspot(const QDFormula& formula, const QDString& text);
    /* The same whose only content is a copy of the graphic (the graphic stays where it is). */
    QDActionHotspot(const QDSimpleActions& actions, const QDGraphic& graphic);
    QDActionHotspot(const QDSimpleAction& action, const QDGraphic& graphic);
    QDActionHotspot(const QDOrvaneScript& script, const QDGraphic& graphic);
    QDActionHotspot(const QDFormula& formula, const QDGraphic& graphic);
    QDActionHotspot& operator=(const QDActionHotspot& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDActionHotspot& operator=(const QDRTObject& other);
    /* Binds the handle to the body (0xC0000021 thrown for a body of another kind). */
    QDActionHotspot& operator=(QDActionHotspotBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIONHOTSPOT; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    QDActionHotspotBody* GetActionHotspotBody() const;
    /* Throws 0xC000001E without a body. */
    QDACTIONTYPE GetActionType() const;
    /* These return 0xC000001E without a body. */
    QD_NODISCARD QDRESULT SetSimpleActions(const QDSimpleActions& actions);
    QD_NODISCARD QDRESULT SetSimpleAction(const QDSimpleAction& action);
    QD_NODISCARD QDRESULT SetOrvaneScript(const QDOrvaneScript& script);
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT GetSimpleActions(QDSimpleActions* actions) const;
    QD_NODISCARD QDRESULT GetOrvaneScript(QDOrvaneScript* script) const;
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;

private:
    void Adopt(QDActionHotspotBody* body);
    void AddContent(QDRTObject* child);
    void AddText(const QDString& text);
    void AddGraphic(const QDGraphic& graphic);
};

/* The kind of action a button's own record says (1 for one that is not a hotspot begin). */
QDAPI QDACTIONTYPE QDButtonActionType(const QDRTObjectBody* button);

/* The records an object writes beside its children: those right behind its own record (an
 * action hotspot's script object, an active object's alternate text, a button's members) and the
 * one after its children (an active object's or a button's end); null where it has none. */
QDAPI void QDRTMemberRecords(const QDRTObjectBody* body, std::vector<const QDRTObjectBody*>* leads,
                             const QDRTObjectBody** trail);

/* The checks of an item before it creates an element: closed (0xC000001D), then a parse when
 * nothing has parsed the records yet (its status, warnings included), then a damaged tree
 * (0xC000009C). */
QD_NODISCARD QDAPI QDRESULT QDRTCreateFrame(const class QDRichTextBody* body);

#endif
