import com.ulvex.harlowen.Conduit.QD.pellumjni.PellumDocument;
import com.ulvex.harlowen.Conduit.QD.pellumjni.PellumJava;

import java.io.File;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.Calendar;
import java.util.GregorianCalendar;

/*
 * Conduit runs against a real bridge and a real data directory, one scenario per virtual machine
 * (the bridge's session is process-wide). A scenario fails with exit status 1 and one line per
 * broken expectation.
 */
public class ConduitScenarios {
    static int failures = 0;
    static File dataDir;

    /* Also called from the threads of a scenario at once. */
    static synchronized void check(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("FAILED: " + what);
        }
    }

    static void same(Object expected, Object actual, String what) {
        check(expected == null ? actual == null : expected.equals(actual),
              what + ": expected <" + shown(expected) + "> got <" + shown(actual) + ">");
    }

    static String shown(Object value) {
        String text = String.valueOf(value);
        return text.length() <= 120 ? text : text.substring(0, 120) + "... (" + text.length() + " characters)";
    }

    static boolean logged(PellumJava pj, String prefix) {
        for (String line : pj.lines)
            if (line.startsWith(prefix))
                return true;
        return false;
    }

    /* A bridge with its session started and the journal and a fresh map open. */
    static PellumJava open(boolean trace) {
        PellumJava pj = new PellumJava();
        pj.initializeSession(trace);
        check(pj.initApp() != 0, "initApp gives a list");
        check(pj.openDBs("pilotmap.vdx", 0, "", ""), "openDBs of the journal");
        return pj;
    }

    static void session() {
        PellumJava pj = new PellumJava();
        same(256, pj.getVersion(), "version before the session");
        pj.initializeSession(true);
        same(256, pj.getVersion(), "version in the session");
        check(logged(pj, "3|Initializing ZORIRIDOR Session"), "first trace line");
        check(logged(pj, "3|Initializing Pellum"), "platform started");
        check(logged(pj, "3|PellumVersion: "), "platform version traced");
        same("CN=Conduit User/O=Example", pj.getUserName(), "user name");
        /* Started again on a running platform: a new logging target, nothing started twice. */
        PellumJava again = new PellumJava();
        again.initializeSession(true);
        same(Arrays.asList("3|Initializing ZORIRIDOR Session"), again.lines, "second start");
        pj = again;
        pj.terminateSession();
        /* After the end every native gives its failure value and nothing crosses. */
        same(0, pj.initApp(), "initApp after terminateSession");
        check(!pj.openDBs("pilotmap.vdx", 0, "", ""), "openDBs after terminateSession");
        same(0, new PellumDocument(0).createDocument(), "createDocument after terminateSession");
    }

    static void openDatabases() throws Exception {
        PellumJava pj = new PellumJava();
        pj.initializeSession(true);
        pj.initApp();
        Object[][] cases = {
            // kind, dbPath, opens, trace line
            {0, "", true, "3|PellumDb is default JOURNAL"},
            {1, "", true, "3|PellumDb is default NAMES"},
            {2, "", true, "3|PellumDb is default MAIL"},
            {3, "", false, "3|PellumDb is default EXPENSE"},
            {9, "JOURNAL.VDX", true, "0|Pellum Database: JOURNAL.VDX  on Local"},
            {0, "missing.vdx", false, "2|OpenDB: msg: "},
        };
        for (Object[] c : cases) {
            pj.lines.clear();
            boolean opened = pj.openDBs("pilotmap.vdx", (Integer) c[0], (String) c[1], "");
            same(c[2], opened, "openDBs kind " + c[0] + " path '" + c[1] + "' " + pj.lines);
            check(logged(pj, (String) c[3]), "line " + c[3] + " in " + pj.lines);
        }
        pj.termApp();
        pj.terminateSession();
    }

    /* Lines longer than their buffers arrive cut, never overrunning them. */
    static void longLines() {
        PellumJava pj = new PellumJava();
        pj.initializeSession(true);
        pj.initApp();
        String longPath = "d".repeat(240) + ".vdx";
        check(!pj.openDBs("pilotmap.vdx", 0, longPath, ""), "a long path that does not exist");
        String info = null;
        for (String line : pj.lines)
            if (line.startsWith("0|Pellum Database: "))
                info = line.substring(2);
        check(info != null, "information line sent: " + pj.lines);
        if (info != null) {
            same(259, info.length(), "information line cut to its buffer");
            check(info.startsWith("Pellum Database: " + longPath.substring(0, 200)), "the line keeps its start");
        }
        for (String line : pj.lines)
            check(line.length() - 2 <= 259, "no line beyond its buffer: " + line.length());
        pj.termApp();
        pj.terminateSession();
    }

    static void kindWithoutDatabase() {
        PellumJava pj = new PellumJava();
        pj.initializeSession(false);
        pj.initApp();
        check(!pj.openDBs("pilotmap.vdx", 7, "", ""), "kind 7 on a fresh bridge");
        check(logged(pj, "2|OpenDB"), "logged under OpenDB: " + pj.lines);
        pj.terminateSession();
    }

    static void mapDatabase() throws Exception {
        PellumJava pj = new PellumJava();
        pj.initializeSession(true);
        pj.initApp();
        File map = new File(dataDir, "pilotmap.vdx");
        check(pj.openDBs("pilotmap.vdx", 0, "", ""), "first openDBs");
        check(logged(pj, "3|PILOTMAP Database created."), "map made from the template");
        check(map.exists(), "map file made");
        pj.lines.clear();
        check(pj.openDBs("pilotmap.vdx", 0, "", ""), "second openDBs");
        check(!logged(pj, "3|CreateMapDB"), "an existing map is opened, not made again");

        /* A map that is there but damaged is reported and left as it stands. */
        File damaged = new File(dataDir, "damaged.vdx");
        byte[] junk = "not a database at all".getBytes();
        Files.write(damaged.toPath(), junk);
        pj.lines.clear();
        check(!pj.openDBs("damaged.vdx", 0, "", ""), "openDBs with a damaged map");
        check(logged(pj, "2|OpenDB"), "damaged map reported: " + pj.lines);
        check(!logged(pj, "3|CreateMapDB"), "damaged map not made again");
        check(Arrays.equals(junk, Files.readAllBytes(damaged.toPath())), "damaged map left unchanged");
        pj.termApp();
        pj.terminateSession();
    }

    static void beforeAndAfterApp() {
        PellumJava pj = new PellumJava();
        /* Before anything: nothing is there, nothing crashes. */
        same(0, pj.initApp(), "initApp before the session");
        same(0, pj.pdaDocListSize(), "list size before the session");
        same(0, new PellumDocument(0).createDocument(), "createDocument before the session");
        same("", new PellumDocument(12345).getItemString("Subject"), "invented document before the session");
        pj.initializeSession(false);
        int list = pj.initApp();
        check(list != 0, "initApp gives a list");
        check(pj.initApp() != list, "a second initApp gives a new list");
        for (int rec : new int[] {0, -1, 1, list, 12345, Integer.MAX_VALUE, Integer.MIN_VALUE}) {
            same(0, pj.pdaDocGetRecordId(rec), "record id of " + rec);
            same((byte) 0, pj.pdaDocGetCategory(rec), "category of " + rec);
            same(0, pj.pdaDocGetDocument(rec), "document of " + rec);
            check(!pj.pdaDocIsModified(rec), "modified of " + rec);
            check(!pj.pdaDocSave(rec), "save of " + rec);
            pj.pdaDocSetModified(rec, true);
            pj.pdaDocSetRecordId(rec, 5);
            pj.pdaDocPrint(rec);
        }
        same(0, pj.pdaDocListElementAt(0), "element of an empty list");
        same(0, pj.pdaDocListElementAt(-1), "negative index");
        same(0, pj.pdaDocListSearchForRecId(5), "search of an empty list");
        pj.pdaDocListCleanUp();
        pj.termApp();
        same(0, pj.pdaDocListSize(), "list size after termApp");
        same(-1, pj.readAll("($Drafts)"), "readAll after termApp");
        pj.terminateSession();
    }

    /* A bridge over the mail file and the map, its list fresh. */
    static PellumJava openMail() {
        PellumJava pj = new PellumJava();
        pj.initializeSession(true);
        check(pj.initApp() != 0, "initApp gives a list");
        check(pj.openDBs("pilotmap.vdx", 2, "", ""), "openDBs of the mail file");
        return pj;
    }

    /* A second run of the same bridge: a new list over the same files. */
    static void nextRun(PellumJava pj) {
        pj.termApp();
        check(pj.initApp() != 0, "initApp of the next run");
        check(pj.openDBs("pilotmap.vdx", 2, "", ""), "openDBs of the next run");
    }

    static String subject(PellumJava pj, int rec) {
        return new PellumDocument(pj.pdaDocGetDocument(rec)).getItemString("Subject");
    }

    /* Subject -> category of every record, with the modified and deleted flags as expected. */
    static java.util.Map<String, Byte> records(PellumJava pj, boolean modified, boolean deleted) {
        java.util.Map<String, Byte> found = new java.util.TreeMap<>();
        for (int i = 0; i < pj.pdaDocListSize(); i++) {
            int rec = pj.pdaDocListElementAt(i);
            same(modified, pj.pdaDocIsModified(rec), "modified flag of record " + i);
            same(deleted, pj.pdaDocIsDeleted(rec), "deleted flag of record " + i);
            found.put(subject(pj, rec), pj.pdaDocGetCategory(rec));
        }
        return found;
    }

    /* Subject -> category of the records the listing met (those not marked deleted). */
    static java.util.Map<String, Byte> namesAndCategories(PellumJava pj) {
        java.util.Map<String, Byte> found = new java.util.TreeMap<>();
        for (int i = 0; i < pj.pdaDocListSize(); i++) {
            int rec = pj.pdaDocListElementAt(i);
            if (!pj.pdaDocIsDeleted(rec))
                found.put(subject(pj, rec), pj.pdaDocGetCategory(rec));
        }
        return found;
    }

    static java.util.Map<String, Byte> expected(Object... pairs) {
        java.util.Map<String, Byte> map = new java.util.TreeMap<>();
        for (int i = 0; i < pairs.length; i += 2)
            map.put((String) pairs[i], ((Integer) pairs[i + 1]).byteValue());
        return map;
    }

    /* Inbox, drafts (stationery left out) and a named view; the records saved with their ids come
     * back unchanged in the next run, and a second listing in one run loads no map twice. */
    static void mailListing() {
        PellumJava pj = openMail();
        same(1, pj.readAllMail(true, 0, null, true, "Handheld Notes"), "first listing: the map was empty");
        same(expected("inbox one", 0, "inbox two", 0, "draft", 4, "note", 3), records(pj, true, false),
             "records of the first listing " + pj.lines);
        for (int i = 0; i < pj.pdaDocListSize(); i++) {
            int rec = pj.pdaDocListElementAt(i);
            pj.pdaDocSetRecordId(rec, 100 + i);
            check(pj.pdaDocSave(rec), "save of record " + i);
        }
        nextRun(pj);
        same(0, pj.readAllMail(true, 0, null, true, "Handheld Notes"), "second sync: the map had entries");
        same(expected("inbox one", 0, "inbox two", 0, "draft", 4, "note", 3), records(pj, false, false),
             "records of the second sync");
        for (int i = 0; i < 4; i++)
            check(pj.pdaDocListSearchForRecId(100 + i) != 0, "record id " + (100 + i) + " kept in the map");
        same(0, pj.readAllMail(true, 0, null, true, "Handheld Notes"), "a second listing in the run");
        same(4, pj.pdaDocListSize(), "no map document loaded twice");
        pj.pdaDocListCleanUp();
        same(4, pj.pdaDocListSize(), "the clean-up keeps every live record");
        pj.lines.clear();
        same(-1, pj.readAllMail(false, 0, null, false, "No Such View"), "a view the file does not have");
        check(logged(pj, "2|ReadAllMail(): msg: "), "the failed listing is logged: " + pj.lines);
        pj.termApp();
        pj.terminateSession();
    }

    /* Mode 2 lists what changed after the from time; a from time that cannot be read fails. */
    static void mailFromDate() {
        PellumJava pj = openMail();
        Calendar future = new GregorianCalendar();
        future.add(Calendar.YEAR, 1);
        same(1, pj.readAllMail(true, 2, future, false, ""), "from a year ahead");
        same(0, pj.pdaDocListSize(), "nothing changed after a year ahead");
        same(1, pj.readAllMail(true, 2, new GregorianCalendar(1998, 2, 1, 10, 0, 0), false, ""), "from 1998");
        same(expected("inbox one", 0, "inbox two", 0), records(pj, true, false), "everything changed after 1998");
        nextRun(pj);
        same(0, pj.readAllMail(true, 1, null, false, ""), "only unread messages");
        same(expected("inbox two", 0), namesAndCategories(pj), "the read message is left out");
        pj.lines.clear();
        same(-1, pj.readAllMail(true, 2, null, false, ""), "no from time");
        check(logged(pj, "2|ReadAllMail(): msg: "), "the unreadable from time is logged: " + pj.lines);
        pj.termApp();
        pj.terminateSession();
    }

    /* Calendar entries inside the window of months; the next run adds what the wider window finds. */
    static void calendarListing() {
        PellumJava pj = openMail();
        same(1, pj.readAllCalendar(3, 6), "three months back, six ahead");
        check(logged(pj, "3|ReadAllCalendar() found 2 documents"), "two entries in the window " + pj.lines);
        same(expected("last month", -1, "soon", -1), records(pj, true, false), "entries in the window");
        nextRun(pj);
        same(0, pj.readAllCalendar(0, 0), "every entry");
        same(4, pj.pdaDocListSize(), "the two mapped entries and two new ones");
        /* Never saved, the first run's records still count as changed. */
        same(expected("long ago", -1, "last month", -1, "soon", -1, "far ahead", -1), records(pj, true, false),
             "every entry listed");
        pj.termApp();
        pj.terminateSession();
    }

    /* readAll of a named view; a name the file does not have fails after the map was loaded. */
    static void viewListing() {
        PellumJava pj = openMail();
        same(1, pj.readAll("Handheld Notes"), "a named view");
        same(expected("note", -1), records(pj, true, false), "the view's documents");
        pj.lines.clear();
        same(-1, pj.readAll("No Such View"), "a view the file does not have");
        check(logged(pj, "2|ReadAll(): msg: "), "logged under ReadAll(): " + pj.lines);
        pj.termApp();
        pj.terminateSession();
    }

    /* A mapped document the listing no longer meets stays deleted; the clean-up drops its record
     * and map document and keeps the document itself. */
    static void deletedRecords() {
        PellumJava pj = openMail();
        same(1, pj.readAll("Handheld Notes"), "the note is listed");
        int note = pj.pdaDocListGetFirst();
        pj.pdaDocSetRecordId(note, 55);
        check(pj.pdaDocSave(note), "the note's record saved");
        nextRun(pj);
        same(0, pj.readAll("($Drafts)"), "a listing that does not meet the note");
        same(3, pj.pdaDocListSize(), "the mapped note and the two drafts");
        int mapped = pj.pdaDocListElementAt(0);
        same(55, pj.pdaDocGetRecordId(mapped), "the record id read from the map");
        check(pj.pdaDocIsDeleted(mapped) && pj.pdaDocIsModified(mapped), "the note's record is deleted and modified");
        pj.pdaDocListResetSyncFlags();
        check(pj.pdaDocIsDeleted(mapped), "resetting the sync flags keeps deleted");
        pj.pdaDocListCleanUp();
        same(2, pj.pdaDocListSize(), "the deleted record went");
        same(0, pj.pdaDocGetRecordId(mapped), "its record id is cleared with its map document");
        pj.termApp();
        pj.terminateSession();
    }

    /* New handheld entries get records; filed in the inbox they are met by the mail listing. */
    static void handheldRecords() {
        PellumJava pj = openMail();
        int plain = pj.createPdaDoc(7);
        int filed = pj.createPdaDocInCategory(8, (byte) 2);
        check(plain != 0 && filed != 0, "records made");
        same(7, pj.pdaDocGetRecordId(plain), "record id");
        same((byte) -1, pj.pdaDocGetCategory(plain), "no category");
        same((byte) 2, pj.pdaDocGetCategory(filed), "category");
        pj.lines.clear();
        pj.pdaDocPrint(plain);
        check(pj.lines.size() == 2 && pj.lines.get(0).matches("3\\|PdaDoc:1\\. recordId:        7 UNID: [0-9A-F]{32}")
              && pj.lines.get(1).equals("3|           deleted: 0  modified: 0  pending: 0"), "printed record: " + pj.lines);
        PellumDocument doc = new PellumDocument(pj.pdaDocGetDocument(filed));
        check(doc.setItemString("Subject", "from the handheld"), "subject");
        check(pj.pdaDocSave(filed), "saved");
        check(doc.putInFolder("($Inbox)"), "filed in the inbox " + pj.lines);
        pj.lines.clear();
        check(!doc.putInFolder("($Drafts)"), "a view is no folder");
        check(logged(pj, "2|PutInFolder: msg: "), "logged: " + pj.lines);
        pj.pdaDocSetPending(plain, true);
        pj.pdaDocListCleanUp();
        same(1, pj.pdaDocListSize(), "the pending record went");
        same(filed, pj.pdaDocListGetFirst(), "the filed record stays");
        same(0, pj.readAllMail(true, 0, null, false, ""), "the map has the filed record");
        same(3, pj.pdaDocListSize(), "the filed record met again, two messages new");
        same((byte) 0, pj.pdaDocGetCategory(filed), "the inbox gives its category");
        same("from the handheld", subject(pj, filed), "the record's document");
        /* A record never saved leaves a map document without items: the next listing skips it. */
        check(pj.createPdaDoc(9) != 0, "a record left unsaved");
        nextRun(pj);
        pj.lines.clear();
        same(0, pj.readAll("Handheld Notes"), "a listing over the unsaved record's map document");
        check(logged(pj, "2|Readall() mapView: msg: "), "the map entry without items is logged: " + pj.lines);
        same(null, pj.pdaDocListSearchForRecId(9) == 0 ? null : "listed", "the unsaved record is not loaded");
        check(pj.pdaDocListSearchForRecId(8) != 0, "the saved record is loaded");
        pj.termApp();
        pj.terminateSession();
    }

    /* A record that cannot be made leaves no map document behind and is not listed. */
    static void failedCreate() {
        PellumJava pj = new PellumJava();
        pj.initializeSession(false);
        pj.initApp();
        check(pj.openDBs("pilotmap.vdx", 2, "", ""), "the mail file and the map open");
        /* The map stays open while the user's database is one that cannot be opened. */
        check(!pj.openDBs("pilotmap.vdx", 3, "", ""), "the expense file does not open");
        pj.lines.clear();
        same(0, pj.createPdaDoc(7), "createPdaDoc without a user database");
        same(0, pj.pdaDocListSize(), "nothing listed");
        check(logged(pj, "2|PdaDoc(recid): msg: "), "logged: " + pj.lines);
        pj.termApp();
        pj.terminateSession();
    }

    static void textItems() {
        PellumJava pj = open(false);
        for (String line : pj.lines)
            check(!line.startsWith("3|"), "no trace line with tracing off: " + line);
        check(logged(pj, "0|Pellum Database: JOURNAL.VDX  on Local"), "the information line is always sent");
        PellumDocument doc = new PellumDocument(new PellumDocument(0).createDocument());
        check(doc.getCppObj() != 0, "createDocument gives a document");
        check(doc.processRepeat(), "processRepeat with a document");
        String[][] texts = {
            {"Subject", "hello"},
            {"Body2", "line one\nline two"},
            {"Empty", ""},
            {"Accents", "caf\u00e9 \u00fcber"},
        };
        for (String[] t : texts) {
            check(doc.setItemString(t[0], t[1]), "setItemString " + t[0]);
            same(t[1], doc.getItemString(t[0]), "getItemString " + t[0]);
            check(doc.hasItem(t[0]), "hasItem " + t[0]);
        }
        /* A NUL inside a value keeps what follows it; the platform's text holds it as a line feed. */
        check(doc.setItemString("Nul", "before\u0000after"), "setItemString with a NUL");
        same("before\nafter", doc.getItemString("Nul"), "the text after the NUL is kept");
        check(doc.setItemRT("NulRT", "one\u0000two\u0000"), "setItemRT with NULs");
        same("one\ntwo\n", doc.getItemRT("NulRT"), "the rich text after the NUL is kept");
        check(doc.setItemString("Subject", "again"), "replace");
        same("again", doc.getItemString("Subject"), "the old value is gone");
        check(doc.removeItem("Subject"), "removeItem");
        check(!doc.hasItem("Subject"), "removed");
        check(!doc.removeItem("Subject"), "removing a missing item");
        same("", doc.getItemString("Nothing"), "missing item");
        check(!doc.setItemString("", "x"), "empty item name");
        check(!doc.setItemString(null, "x"), "null item name");
        check(!doc.hasItem(null), "hasItem of null");
        check(!doc.hasAttachments(), "no attachments");

        /* Names: every entry abbreviated. */
        check(doc.setItemString("From", "CN=Ann Able/O=Example"), "names item");
        same("Ann Able/Example", doc.getItemName("From"), "getItemName");
        same("Ann Able/Example", doc.getItemNames("From"), "getItemNames of one");
        check(doc.setItemString("Nobody", ""), "an empty name");
        same("", doc.getItemNames("Nobody"), "an empty entry gives nothing");

        /* Numbers. */
        Object[][] numbers = {{2.9f, 2}, {-2.9f, -2}, {1e10f, Integer.MIN_VALUE}, {0f, 0}};
        for (Object[] n : numbers) {
            check(doc.setItemNumberFloat("N", (Float) n[0]), "setItemNumberFloat " + n[0]);
            same(n[1], doc.getItemNumber("N"), "getItemNumber of " + n[0]);
            same(n[0], doc.getItemNumberFloat("N"), "getItemNumberFloat of " + n[0]);
        }
        check(doc.setItemNumber("I", -7), "setItemNumber");
        same(-7, doc.getItemNumber("I"), "int round trip");
        same(-1, doc.getItemNumber("Subject2"), "missing number");
        same(-1.0f, doc.getItemNumberFloat("Missing"), "missing float");
        same(-1, doc.getItemNumber("Body2"), "text read as a number");
        same("", doc.getItemString("I"), "number read as text");

        /* Rich text and its cut. */
        String exact = "x".repeat(4096);
        String over = "y".repeat(4097);
        check(doc.setItemRT("R1", exact), "setItemRT 4096");
        same(exact, doc.getItemRT("R1"), "4096 characters stay whole");
        check(doc.setItemRT("R2", over), "setItemRT 4097");
        same("y".repeat(4096) + "\n\n### Truncated ###", doc.getItemRT("R2"), "4097 characters are cut");
        same("\n\n### Truncated ###", doc.getItemRTtrunc("R2", 0), "cut at 0");
        same(over, doc.getItemRTtrunc("R2", -1), "a negative limit never cuts");
        same(over, doc.getItemRTtrunc("R2", 5000), "a limit above the length");
        check(doc.setItemString("T", "a"), "text for getItemRT");
        same("a", doc.getItemRT("T"), "getItemRT of text");
        same("", doc.getItemRT("I"), "getItemRT of a number");

        /* The next createDocument gives the same handle: every object made from either result
         * reaches the one new document, which no longer has the items of the first. */
        PellumDocument second = new PellumDocument(new PellumDocument(0).createDocument());
        same(doc.getCppObj(), second.getCppObj(), "second createDocument gives the same handle");
        same("", doc.getItemString("T"), "the first document's items are gone");
        check(doc.setItemString("T", "b"), "the first object writes into the new document");
        same("b", second.getItemString("T"), "and the second object reads it");
        check(doc.processRepeat(), "the first object has a document");
        for (int invented : new int[] {1, 12345, -5, doc.getCppObj() + 1, Integer.MAX_VALUE}) {
            PellumDocument bad = new PellumDocument(invented);
            same("", bad.getItemString("T"), "invented handle " + invented);
            same(-1, bad.getItemNumber("I"), "invented handle " + invented);
            same(null, bad.getCreatedDateTime(), "invented handle " + invented);
        }
        pj.termApp();
        pj.terminateSession();
    }

    static GregorianCalendar at(int y, int m, int d, int h, int min, int s, int ms) {
        GregorianCalendar c = new GregorianCalendar();
        c.clear();
        c.set(y, m, d, h, min, s);
        c.set(Calendar.MILLISECOND, ms);
        return c;
    }

    static String fields(Calendar c) {
        if (c == null)
            return "null";
        return c.get(Calendar.YEAR) + "-" + c.get(Calendar.MONTH) + "-" + c.get(Calendar.DAY_OF_MONTH) + " "
            + c.get(Calendar.HOUR_OF_DAY) + ":" + c.get(Calendar.MINUTE) + ":" + c.get(Calendar.SECOND) + "."
            + c.get(Calendar.MILLISECOND);
    }

    static void dateItems() {
        PellumJava pj = open(false);
        PellumDocument doc = new PellumDocument(new PellumDocument(0).createDocument());
        Object[][] cases = {
            // calendar, date only, read back
            {at(2024, 11, 31, 10, 20, 30, 999), false, "2024-11-31 10:20:30.0"},
            {at(2025, 0, 1, 0, 0, 0, 0), false, "2025-0-1 0:0:0.0"},
            {at(2024, 5, 15, 23, 59, 0, 0), true, "2024-5-15 0:0:0.0"},
        };
        for (Object[] c : cases) {
            GregorianCalendar value = (GregorianCalendar) c[0];
            boolean dateOnly = (Boolean) c[1];
            check(dateOnly ? doc.setItemDate("D", value) : doc.setItemDateTime("D", value), "set " + c[2]);
            same(c[2], fields(doc.getItemDateTime("D")), "read back");
        }
        GregorianCalendar begin = at(2024, 2, 10, 9, 0, 0, 0), end = at(2024, 2, 1, 8, 0, 0, 0);
        check(doc.setItemDateTimeRange("Range", begin, end), "a range with its end first");
        same("2024-2-10 9:0:0.0", fields(doc.getItemDateTime("Range")), "a range gives its begin");
        check(!doc.setItemDateTime("D", null), "null calendar");
        check(!doc.setItemDateTimeRange("Range", begin, null), "null end");
        same(null, doc.getItemDateTime("Missing"), "missing item");
        check(doc.setItemString("Text", "x"), "text item");
        same(null, doc.getItemDateTime("Text"), "text read as a date");
        check(doc.getCreatedDateTime() != null, "creation time of a new document");
        same(null, new PellumDocument(0).getCreatedDateTime(), "no document");
        pj.termApp();
        pj.terminateSession();
    }

    static void sendMail() {
        PellumJava pj = open(false);
        PellumDocument doc = new PellumDocument(new PellumDocument(0).createDocument());
        check(doc.setItemString("SendTo", "CN=Conduit User/O=Example"), "recipient");
        check(doc.setItemString("Subject", "from the handheld"), "subject");
        check(doc.send(false), "send");
        same("", doc.getItemString("Subject"), "a sent document is closed");
        PellumDocument none = new PellumDocument(new PellumDocument(0).createDocument());
        pj.lines.clear();
        check(!none.send(false), "send without recipients");
        check(logged(pj, "2|Send: msg: "), "failed send logged: " + pj.lines);
        check(!none.putInFolder("Filed"), "putInFolder");
        check(logged(pj, "2|PutInFolder"), "putInFolder says why: " + pj.lines);
        /* An object of an earlier createDocument fills and sends the one made last. */
        PellumDocument later = new PellumDocument(new PellumDocument(0).createDocument());
        check(doc.setItemString("SendTo", "CN=Conduit User/O=Example"), "recipient through the first object");
        check(doc.setItemString("Subject", "second message"), "subject through the first object");
        same("second message", later.getItemString("Subject"), "the new document has it");
        pj.lines.clear();
        check(doc.send(false), "send through the first object " + pj.lines);
        same("", later.getItemString("Subject"), "the sent document is closed for every object");
        pj.termApp();
        pj.terminateSession();
    }

    /* A Java side whose callbacks throw: the bridge clears the exception and carries on. */
    static class ThrowingLog extends PellumJava {
        @Override
        public void logMessage(int level, String line) {
            super.logMessage(level, line);
            throw new RuntimeException("log refused");
        }
    }

    static class ThrowingDocument extends PellumDocument {
        ThrowingDocument() {
            super(0);
        }
        @Override
        public int getCppObj() {
            throw new IllegalStateException("no handle");
        }
    }

    static void throwingCallbacks() {
        PellumJava pj = new ThrowingLog();
        pj.initializeSession(true);
        pj.initApp();
        check(!pj.openDBs("pilotmap.vdx", 0, "missing.vdx", ""), "failing openDBs");
        check(logged(pj, "3|Initializing ZORIRIDOR Session"), "lines still reach Java");
        check(pj.openDBs("pilotmap.vdx", 0, "", ""), "a later native works");
        ThrowingDocument doc = new ThrowingDocument();
        same("", doc.getItemString("Subject"), "getCppObj that throws");
        check(!doc.setItemString("Subject", "x"), "setter with getCppObj that throws");
        same(null, doc.getItemDateTime("D"), "date getter with getCppObj that throws");
        pj.termApp();
        pj.terminateSession();
    }

    /* Runs a helper process (the fixture or the router) to completion; its output lines. */
    static java.util.List<String> run(String... command) throws Exception {
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        java.util.List<String> lines = new java.util.ArrayList<>();
        try (java.io.BufferedReader out = new java.io.BufferedReader(new java.io.InputStreamReader(process.getInputStream()))) {
            for (String line; (line = out.readLine()) != null;)
                lines.add(line);
        }
        same(0, process.waitFor(), "exit status of " + Arrays.asList(command) + " " + lines);
        return lines;
    }

    static java.util.List<String> fixture(String... args) throws Exception {
        String[] command = new String[args.length + 2];
        command[0] = System.getProperty("conduit.fixture");
        command[1] = args[0];
        command[2] = dataDir.getPath();
        System.arraycopy(args, 1, command, 3, args.length - 1);
        return run(command);
    }

    /* What the map file says of every record, by subject: "id|category|sequence|modified". */
    static java.util.Map<String, String[]> mapOf(String mapFile) throws Exception {
        java.util.Map<String, String[]> found = new java.util.TreeMap<>();
        for (String line : fixture("map", mapFile, "mail/conduit.vdx")) {
            String[] parts = line.split("\\|", -1);
            check(parts.length == 5, "map line " + line);
            if (parts.length == 5)
                check(found.put(parts[0], Arrays.copyOfRange(parts, 1, 5)) == null, "one map document for " + parts[0]);
        }
        return found;
    }

    /* A time moved back ten years, as the text "yyyy-mm-dd hh:mm:ss.hh". */
    static String tenYearsBefore(String time) {
        return String.format("%04d", Integer.parseInt(time.substring(0, 4)) - 10) + time.substring(4);
    }

    /* initApp starts a fresh list each time, the earlier one living on; termApp closes the records,
     * the new document and both databases, and lets the databases go. */
    static void appLifecycle() {
        PellumJava pj = new PellumJava();
        pj.initializeSession(true);
        int first = pj.initApp();
        check(logged(pj, "3|Initializing ZORIRIDOR for App"), "initApp's line: " + pj.lines);
        check(pj.openDBs("pilotmap.vdx", 2, "", ""), "openDBs of the mail file");
        int kept = pj.createPdaDoc(41);
        PellumDocument keptDoc = new PellumDocument(pj.pdaDocGetDocument(kept));
        check(keptDoc.setItemString("Subject", "kept"), "the earlier list's record has a document");
        int second = pj.initApp();
        check(second != 0 && second != first, "a second initApp starts a new list");
        same(0, pj.pdaDocListSize(), "the new list is empty");
        same(41, pj.pdaDocGetRecordId(kept), "a record of the earlier list lives on");
        same("kept", keptDoc.getItemString("Subject"), "and so does its document");
        PellumDocument fresh = new PellumDocument(new PellumDocument(0).createDocument());
        check(fresh.setItemString("Subject", "new"), "a new document");
        pj.lines.clear();
        pj.termApp();
        same(Arrays.asList("3|Terminating ZORIRIDOR for App", "3|PdaDocList DEstructor", "3|PdaDocList DEstructor"),
             pj.lines, "termApp deletes both lists");
        same(0, pj.pdaDocGetRecordId(kept), "the records went with their lists");
        same("", keptDoc.getItemString("Subject"), "their documents too");
        same("", fresh.getItemString("Subject"), "the new document went with the user's database");
        pj.lines.clear();
        same(0, new PellumDocument(0).createDocument(), "no user database after termApp");
        check(logged(pj, "2|CreateDocument: msg: "), "createDocument says why: " + pj.lines);
        /* termApp without initApp still lets go of the databases opened since. */
        check(pj.openDBs("pilotmap.vdx", 2, "", ""), "openDBs after termApp");
        pj.termApp();
        same(0, new PellumDocument(0).createDocument(), "termApp without a list");
        /* A run left open when the session ends: terminateSession closes it. */
        check(pj.initApp() != 0 && pj.openDBs("pilotmap.vdx", 2, "", ""), "a new run");
        check(pj.createPdaDoc(42) != 0, "a record left in the list");
        pj.lines.clear();
        pj.terminateSession();
        check(logged(pj, "3|PdaDocList DEstructor"), "terminateSession deletes the list: " + pj.lines);
        check(!logged(pj, "2|"), "and ends cleanly: " + pj.lines);
    }

    /* A document changed a second after its sync comes back modified in the next run, alone; once
     * saved, the next run finds nothing changed. */
    static void changedLater() throws Exception {
        PellumJava pj = openMail();
        same(1, pj.readAllMail(true, 0, null, false, ""), "first sync");
        for (int i = 0; i < pj.pdaDocListSize(); i++) {
            int rec = pj.pdaDocListElementAt(i);
            pj.pdaDocSetRecordId(rec, 200 + i);
            check(pj.pdaDocSave(rec), "save of record " + i);
        }
        pj.termApp();
        Thread.sleep(1100);
        fixture("touch", "mail/conduit.vdx", "inbox two");
        check(pj.initApp() != 0 && pj.openDBs("pilotmap.vdx", 2, "", ""), "the next run");
        same(0, pj.readAllMail(true, 0, null, false, ""), "second sync");
        same(2, pj.pdaDocListSize(), "one record per message");
        for (int i = 0; i < pj.pdaDocListSize(); i++) {
            int rec = pj.pdaDocListElementAt(i);
            String subject = subject(pj, rec);
            same(subject.equals("inbox two"), pj.pdaDocIsModified(rec), "modified flag of " + subject);
            check(!pj.pdaDocIsDeleted(rec), subject + " met by the listing");
        }
        pj.pdaDocListResetModifiedIndex();
        int changed = pj.pdaDocListGetNextModified();
        same("inbox two", subject(pj, changed), "the modified walk finds the changed message");
        same(0, pj.pdaDocListGetNextModified(), "and nothing else");
        check(pj.pdaDocSave(changed), "the changed record saved");
        nextRun(pj);
        same(0, pj.readAllMail(true, 0, null, false, ""), "third sync");
        same(expected("inbox one", 0, "inbox two", 0), records(pj, false, false), "nothing changed since");
        pj.termApp();
        for (java.util.Map.Entry<String, String[]> e : mapOf("pilotmap.vdx").entrySet())
            same(e.getValue()[3], e.getValue()[2], "sequence time of " + e.getKey() + " is its last change");
        pj.terminateSession();
    }

    /* The category rows of a view are passed over; the documents under them are listed. */
    static void categorizedView() {
        PellumJava pj = openMail();
        same(1, pj.readAll("By Category"), "a view with categories");
        same(expected("bread", -1, "hedge", -1, "rose", -1), records(pj, true, false), "the documents under them");
        pj.termApp();
        pj.terminateSession();
    }

    /* Mail sent by the conduit waits in mail.box until the router runs; the router delivers it to
     * the recipient's mail file, where the next listing finds it. */
    static void routedMail() throws Exception {
        PellumJava pj = openMail();
        PellumDocument doc = new PellumDocument(new PellumDocument(0).createDocument());
        check(doc.setItemString("Form", "Memo"), "form");
        check(doc.setItemString("SendTo", "Conduit User/Example"), "recipient");
        check(doc.setItemString("Subject", "routed to the handheld"), "subject");
        check(doc.setItemRT("Body", "sent from the handheld"), "body");
        check(doc.send(false), "send " + pj.lines);
        same(Arrays.asList("1"), fixture("count", "mail.box"), "the message waits in mail.box");
        same(1, pj.readAll("Received"), "nothing received yet");
        same(0, pj.pdaDocListSize(), "no record before the router ran");
        same(Arrays.asList("1 message(s) routed"),
             run(System.getProperty("conduit.router"), "--settings", new File(dataDir, "PELLUM.INI").getPath()), "the router");
        check(pj.initApp() != 0, "a new list");
        same(1, pj.readAll("Received"), "the delivered message is listed");
        same(expected("routed to the handheld", -1), records(pj, true, false), "the delivered message");
        PellumDocument received = new PellumDocument(pj.pdaDocGetDocument(pj.pdaDocListGetFirst()));
        same("sent from the handheld", received.getItemRT("Body"), "its body");
        check(received.getItemDateTime("DeliveredDate") != null, "its delivery time");
        pj.termApp();
        pj.terminateSession();
    }

    /* The conduit's whole round over one mail file: each listing gives its records with their ids,
     * categories and times, as the map file then holds them. */
    static void endToEnd() throws Exception {
        PellumJava pj = openMail();
        same(1, pj.readAllMail(true, 0, null, true, "Handheld Notes"), "mail: first sync");
        same(expected("inbox one", 0, "inbox two", 0, "draft", 4, "note", 3), records(pj, true, false), "mail records");
        for (int i = 0; i < pj.pdaDocListSize(); i++)
            same(0, pj.pdaDocGetRecordId(pj.pdaDocListElementAt(i)), "record id of a new record");
        pj.termApp();
        java.util.Map<String, String[]> map = mapOf("pilotmap.vdx");
        same(java.util.Set.of("inbox one", "inbox two", "draft", "note"), map.keySet(), "one map document per record");
        java.util.Map<String, String> categories = java.util.Map.of("inbox one", "0", "inbox two", "0", "draft", "4", "note", "3");
        for (java.util.Map.Entry<String, String[]> e : map.entrySet()) {
            String[] v = e.getValue();
            same("0", v[0], "stored record id of " + e.getKey());
            same(categories.get(e.getKey()), v[1], "stored category of " + e.getKey());
            same(tenYearsBefore(v[3]), v[2], "sequence time of new " + e.getKey());
        }

        /* The handheld takes the records and gives them ids. */
        check(pj.initApp() != 0 && pj.openDBs("pilotmap.vdx", 2, "", ""), "second run");
        same(0, pj.readAllMail(true, 0, null, true, "Handheld Notes"), "mail: second sync");
        java.util.Map<String, Integer> ids = new java.util.TreeMap<>();
        for (int rec = pj.pdaDocListGetNextModified(), n = 1; rec != 0; rec = pj.pdaDocListGetNextModified(), n++) {
            pj.pdaDocSetRecordId(rec, 300 + n);
            ids.put(subject(pj, rec), 300 + n);
            check(pj.pdaDocSave(rec), "save " + subject(pj, rec));
        }
        same(4, ids.size(), "every record was modified");
        pj.termApp();
        map = mapOf("pilotmap.vdx");
        same(4, map.size(), "no duplicate map documents");
        for (java.util.Map.Entry<String, String[]> e : map.entrySet()) {
            String[] v = e.getValue();
            same(String.valueOf(ids.get(e.getKey())), v[0], "stored record id of " + e.getKey());
            same(categories.get(e.getKey()), v[1], "category kept for " + e.getKey());
            same(v[3], v[2], "sequence time of saved " + e.getKey());
        }

        /* Unread mail only, into a map of its own. */
        check(pj.initApp() != 0 && pj.openDBs("unread.vdx", 2, "", ""), "unread run");
        same(1, pj.readAllMail(true, 1, null, false, ""), "unread: first sync");
        same(expected("inbox two", 0), records(pj, true, false), "only the unread message");
        pj.termApp();

        /* Calendar entries three months back and six ahead, into a map of their own. */
        check(pj.initApp() != 0 && pj.openDBs("calendar.vdx", 2, "", ""), "calendar run");
        same(1, pj.readAllCalendar(3, 6), "calendar: first sync");
        same(expected("last month", -1, "soon", -1), records(pj, true, false), "entries in the window");
        pj.termApp();
        map = mapOf("calendar.vdx");
        same(java.util.Set.of("last month", "soon"), map.keySet(), "calendar map");
        for (java.util.Map.Entry<String, String[]> e : map.entrySet())
            same("-", e.getValue()[1], "no category for " + e.getKey());
        pj.terminateSession();
    }

    /* More records than the platform has memory handles for, were each to keep its two documents
     * open: the listing goes through, records saved afterwards come back unchanged in the next run
     * and the others still changed. */
    static void largeListing() throws Exception {
        int count = 10000, saved = 50;
        fixture("bulk", String.valueOf(count));
        PellumJava pj = new PellumJava();
        pj.initializeSession(false);
        check(pj.initApp() != 0 && pj.openDBs("pilotmap.vdx", 2, "", ""), "the mail file and the map open");
        same(1, pj.readAll("Bulk"), "first sync " + pj.lines);
        same(count, pj.pdaDocListSize(), "one record per message");
        for (int i = 0; i < saved; i++) {
            int rec = pj.pdaDocListElementAt(i * (count / saved));
            pj.pdaDocSetRecordId(rec, i + 1);
            check(pj.pdaDocSave(rec), "save of record " + i + " " + pj.lines);
        }
        same("bulk 0", subject(pj, pj.pdaDocListSearchForRecId(1)), "a record's document opens again when read");
        nextRun(pj);
        same(0, pj.readAll("Bulk"), "second sync " + pj.lines);
        same(count, pj.pdaDocListSize(), "no record twice");
        int modified = 0;
        for (int rec = pj.pdaDocListGetNextModified(); rec != 0; rec = pj.pdaDocListGetNextModified())
            modified++;
        same(count - saved, modified, "the records not saved are still to be sent");
        check(!logged(pj, "2|"), "no error line: " + pj.lines);
        pj.termApp();
        pj.terminateSession();
    }

    /* Natives called from two Java threads at once run one at a time: one thread lists a view,
     * walks the list and reads the records' documents while the other ends the run (which frees
     * the list and closes the databases), starts the next and fills a new document. Every call
     * gives one of its own answers; afterwards the bridge goes on as before. */
    static void twoThreads() throws Exception {
        PellumJava pj = openMail();
        same(1, pj.readAll("Handheld Notes"), "the note is listed");
        pj.pdaDocSetRecordId(pj.pdaDocListGetFirst(), 77);
        check(pj.pdaDocSave(pj.pdaDocListGetFirst()), "the note's record saved");
        int rounds = 60;
        java.util.List<Throwable> thrown = java.util.Collections.synchronizedList(new java.util.ArrayList<>());
        Thread walker = new Thread(() -> {
            try {
                for (int i = 0; i < rounds; i++) {
                    int listed = pj.readAll("Handheld Notes");
                    check(listed >= -1 && listed <= 1, "readAll gives " + listed);
                    for (int rec = pj.pdaDocListGetFirst(); rec != 0; rec = pj.pdaDocListGetNext()) {
                        String subject = subject(pj, rec);
                        check(subject.equals("note") || subject.isEmpty(), "subject <" + subject + ">");
                        pj.pdaDocIsModified(rec);
                    }
                    for (int n = pj.pdaDocListSize() - 1; n >= 0; n--)
                        pj.pdaDocGetRecordId(pj.pdaDocListElementAt(n));
                    pj.pdaDocListSearchForRecId(-1);
                }
            } catch (Throwable t) {
                thrown.add(t);
            }
        });
        Thread runner = new Thread(() -> {
            try {
                for (int i = 0; i < rounds; i++) {
                    pj.termApp();
                    pj.initApp();
                    pj.openDBs("pilotmap.vdx", 2, "", "");
                    PellumDocument doc = new PellumDocument(new PellumDocument(0).createDocument());
                    doc.setItemString("Subject", "round " + i);
                    doc.getItemString("Subject");
                    pj.pdaDocListCleanUp();
                }
            } catch (Throwable t) {
                thrown.add(t);
            }
        });
        walker.start();
        runner.start();
        walker.join();
        runner.join();
        same(java.util.List.of(), thrown, "nothing thrown on either thread");
        nextRun(pj);
        same(0, pj.readAll("Handheld Notes"), "a listing after both threads, over the map they left");
        same(expected("note", -1), records(pj, false, false), "the view's document, once, unchanged");
        same(77, pj.pdaDocGetRecordId(pj.pdaDocListGetFirst()), "with its record id");
        pj.termApp();
        pj.terminateSession();
    }

    /* A settings file the platform refuses: the session does not start, and the line says why,
     * though nothing was started to ask. Mended, the next start goes through. */
    static void refusedSettings() throws Exception {
        File settings = new File(dataDir, "PELLUM.INI");
        byte[] good = Files.readAllBytes(settings.toPath());
        java.io.ByteArrayOutputStream bad = new java.io.ByteArrayOutputStream();
        bad.write(good);
        bad.write(new byte[] {'\n', 'B', 'a', 'd', '=', 'a', 0, 'b', '\n'});
        Files.write(settings.toPath(), bad.toByteArray());
        PellumJava pj = new PellumJava();
        pj.initializeSession(true);
        check(logged(pj, "2|Init: msg: A line of the settings file holds a NUL byte"), "the refusal says why: " + pj.lines);
        check(!logged(pj, "3|Initializing Pellum"), "the platform did not start");
        same(0, pj.initApp(), "initApp without a session");
        Files.write(settings.toPath(), good);
        pj.lines.clear();
        pj.initializeSession(true);
        check(logged(pj, "3|Initializing Pellum"), "the mended file starts the platform: " + pj.lines);
        check(pj.initApp() != 0, "initApp in the session");
        pj.termApp();
        pj.terminateSession();
    }

    public static void main(String[] args) throws Exception {
        dataDir = new File(args[1]);
        switch (args[0]) {
            case "session": session(); break;
            case "openDatabases": openDatabases(); break;
            case "longLines": longLines(); break;
            case "kindWithoutDatabase": kindWithoutDatabase(); break;
            case "mapDatabase": mapDatabase(); break;
            case "beforeAndAfterApp": beforeAndAfterApp(); break;
            case "mailListing": mailListing(); break;
            case "mailFromDate": mailFromDate(); break;
            case "calendarListing": calendarListing(); break;
            case "viewListing": viewListing(); break;
            case "handheldRecords": handheldRecords(); break;
            case "failedCreate": failedCreate(); break;
            case "deletedRecords": deletedRecords(); break;
            case "textItems": textItems(); break;
            case "dateItems": dateItems(); break;
            case "sendMail": sendMail(); break;
            case "throwingCallbacks": throwingCallbacks(); break;
            case "appLifecycle": appLifecycle(); break;
            case "changedLater": changedLater(); break;
            case "categorizedView": categorizedView(); break;
            case "routedMail": routedMail(); break;
            case "endToEnd": endToEnd(); break;
            case "largeListing": largeListing(); break;
            case "twoThreads": twoThreads(); break;
            case "refusedSettings": refusedSettings(); break;
            default: System.out.println("unknown scenario " + args[0]); System.exit(2);
        }
        if (failures > 0) {
            System.out.println(failures + " expectation(s) failed in " + args[0]);
            System.exit(1);
        }
        System.out.println(args[0] + ": passed");
    }
}
