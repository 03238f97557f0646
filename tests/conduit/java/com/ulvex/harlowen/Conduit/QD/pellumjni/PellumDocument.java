package com.ulvex.harlowen.Conduit.QD.pellumjni;

/* One document of the user's database: the int is what the bridge handed out for it. */
public class PellumDocument {
    private int cppObj;

    public PellumDocument(int cppObj) {
        this.cppObj = cppObj;
    }

    public int getCppObj() {
        return cppObj;
    }

    public native int createDocument();
    public native boolean send(boolean alsoSave);
    public native boolean putInFolder(String folder);
    public native boolean processRepeat();
    public native boolean hasAttachments();
    public native boolean hasItem(String item);
    public native boolean removeItem(String item);
    public native String getItemString(String item);
    public native boolean setItemString(String item, String value);
    public native int getItemNumber(String item);
    public native boolean setItemNumber(String item, int value);
    public native float getItemNumberFloat(String item);
    public native boolean setItemNumberFloat(String item, float value);
    public native String getItemNames(String item);
    public native String getItemName(String item);
    public native String getItemRT(String item);
    public native String getItemRTtrunc(String item, int maxLength);
    public native boolean setItemRT(String item, String text);
    public native java.util.GregorianCalendar getItemDateTime(String item);
    public native java.util.GregorianCalendar getCreatedDateTime();
    public native boolean setItemDateTime(String item, java.util.Calendar value);
    public native boolean setItemDate(String item, java.util.Calendar value);
    public native boolean setItemDateTimeRange(String item, java.util.Calendar begin, java.util.Calendar end);
}
