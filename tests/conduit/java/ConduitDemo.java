import com.ulvex.harlowen.Conduit.QD.pellumjni.PellumDocument;
import com.ulvex.harlowen.Conduit.QD.pellumjni.PellumJava;

/*
 * ConduitDemo: one handheld sync as a conduit makes it, over the data directory the tour leaves:
 * the user's calendar entries, the documents of a categorized view, a memo sent through the
 * router, and a second sync that finds nothing changed.
 *   java -Djava.library.path=DIR_OF_LIBQDSYNC -cp CLASSES ConduitDemo
 * PELLUM.INI of the data directory must be on PATH: the bridge starts its session without naming
 * a settings file.
 */
public class ConduitDemo {
    /* Shows the bridge's error lines; the trace stays quiet. */
    static class Conduit extends PellumJava {
        @Override
        public void logMessage(int level, String line) {
            if (level != 3)
                System.out.println("  [bridge] " + line);
        }
    }

    static int failures = 0;

    static void expect(boolean ok, String what) {
        if (!ok) {
            failures++;
            System.out.println("  FAILED: " + what);
        }
    }

    /* Prints every record of the list; saves the modified ones with handheld ids from `firstId`. */
    static int sync(PellumJava pj, String field, int firstId) {
        int changed = 0;
        for (int i = 0; i < pj.pdaDocListSize(); i++) {
            int rec = pj.pdaDocListElementAt(i);
            String title = new PellumDocument(pj.pdaDocGetDocument(rec)).getItemString(field);
            boolean modified = pj.pdaDocIsModified(rec);
            System.out.printf("  %-28s category %3d  %s%n", '"' + title + '"', pj.pdaDocGetCategory(rec),
                              modified ? "to the handheld" : "unchanged");
            if (modified) {
                changed++;
                if (pj.pdaDocGetRecordId(rec) == 0)
                    pj.pdaDocSetRecordId(rec, firstId + i);
                expect(pj.pdaDocSave(rec), "saving " + title);
            }
        }
        return changed;
    }

    public static void main(String[] args) {
        PellumJava pj = new Conduit();
        pj.initializeSession(false);
        System.out.println("Conduit bridge version " + pj.getVersion() + ", user " + pj.getUserName());

        System.out.println("\nCalendar, three months back and six ahead (the user's mail database):");
        pj.initApp();
        expect(pj.openDBs("pilotcal.vdx", 2, "", ""), "opening the mail database and its map");
        int first = pj.readAllCalendar(3, 6);
        System.out.println("  " + (first == 1 ? "first sync" : "the map knew these records before"));
        int calendar = sync(pj, "Subject", 1000);
        pj.termApp();

        System.out.println("\nThe view \"By shelf\" of shelf.vdx (its category rows are passed over):");
        pj.initApp();
        expect(pj.openDBs("pilotshelf.vdx", 9, "shelf.vdx", ""), "opening shelf.vdx and its map");
        expect(pj.readAll("By shelf") >= 0, "listing the view");
        sync(pj, "Title", 2000);

        System.out.println("\nA memo written on the handheld, sent to Rita through the router:");
        pj.termApp();
        pj.initApp();
        expect(pj.openDBs("pilotcal.vdx", 2, "", ""), "opening the mail database again");
        PellumDocument memo = new PellumDocument(new PellumDocument(0).createDocument());
        expect(memo.setItemString("Form", "Memo"), "form");
        expect(memo.setItemString("SendTo", "Rita Reader/Example"), "recipient");
        expect(memo.setItemString("Subject", "Synced from the handheld"), "subject");
        expect(memo.setItemRT("Body", "Written on the handheld, sent by the conduit."), "body");
        boolean sent = memo.send(true);
        expect(sent, "sending");
        System.out.println("  " + (sent ? "sent, and kept in the user's mail database" : "not sent"));

        System.out.println("\nThe calendar again: a second sync finds nothing changed.");
        expect(pj.readAllCalendar(3, 6) == 0, "the second calendar sync");
        int again = sync(pj, "Subject", 1000);
        expect(again == 0, "nothing changed since the first sync");
        pj.termApp();
        pj.terminateSession();
        System.out.println("\n" + calendar + " calendar record(s) synced; " + (failures == 0 ? "done" : failures + " failure(s)"));
        System.exit(failures == 0 ? 0 : 1);
    }
}
