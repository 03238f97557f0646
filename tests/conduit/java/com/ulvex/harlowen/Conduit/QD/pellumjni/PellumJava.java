package com.ulvex.harlowen.Conduit.QD.pellumjni;

import java.util.ArrayList;
import java.util.List;

/* The conduit's session object as the bridge sees it: its natives and the log it calls back. */
public class PellumJava {
    static {
        System.loadLibrary("qdsync");
    }

    /* Every line the bridge logged, as "level|text". */
    public final List<String> lines = new ArrayList<>();

    public void logMessage(int level, String line) {
        lines.add(level + "|" + line);
    }

    public native void initializeSession(boolean trace);
    public native void terminateSession();
    public native int getVersion();
    public native String getUserName();
    public native boolean openDBs(String mapPath, int kind, String dbPath, String server);
    public native int initApp();
    public native void termApp();
    public native int createPdaDoc(int recordId);
    public native int createPdaDocInCategory(int recordId, byte category);
    public native boolean pdaDocSave(int rec);
    public native void pdaDocSetRecordId(int rec, int recordId);
    public native int pdaDocGetRecordId(int rec);
    public native byte pdaDocGetCategory(int rec);
    public native int pdaDocGetDocument(int rec);
    public native boolean pdaDocIsModified(int rec);
    public native boolean pdaDocIsDeleted(int rec);
    public native void pdaDocSetModified(int rec, boolean on);
    public native void pdaDocSetDeleted(int rec, boolean on);
    public native void pdaDocSetPending(int rec, boolean on);
    public native void pdaDocPrint(int rec);
    public native int pdaDocListSize();
    public native int pdaDocListElementAt(int index);
    public native int pdaDocListGetFirst();
    public native int pdaDocListGetNext();
    public native int pdaDocListGetNextModified();
    public native int pdaDocListGetNextModifiedInCategory(byte category);
    public native void pdaDocListResetModifiedIndex();
    public native void pdaDocListResetSyncFlags();
    public native void pdaDocListCleanUp();
    public native int pdaDocListSearchForRecId(int recordId);
    public native int readAllMail(boolean inbox, int mode, java.util.Calendar from, boolean drafts, String customView);
    public native int readAllCalendar(int monthsBack, int monthsAhead);
    public native int readAll(String viewName);
}
