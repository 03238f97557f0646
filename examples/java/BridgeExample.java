import com.ulvex.harlowen.Conduit.QD.pellumjni.PellumDocument;
import com.ulvex.harlowen.Conduit.QD.pellumjni.PellumJava;

/*
 * Drives the conduit bridge as a handheld conduit does, over the data directory that
 * bridge_setup makes: lists the view "Subjects" of "notes.vdx", stores each record in the map
 * database "pilotnotes.vdx" with a handheld record id, and lists again, which finds nothing changed.
 *   java -Djava.library.path=LIBDIR -cp qdsync.jar:. BridgeExample
 * with the data directory (which holds PELLUM.INI) on PATH.
 */
public class BridgeExample {
    /* The bridge reports through this callback: 0 information, 2 error, 3 trace. */
    static class Conduit extends PellumJava {
        @Override
        public void logMessage(int level, String line) {
            if (level == 2)
                System.out.println("[bridge error] " + line);
        }
    }

    static int list(PellumJava pj) {
        int changed = 0;
        for (int i = 0; i < pj.pdaDocListSize(); i++) {
            int rec = pj.pdaDocListElementAt(i);
            String subject = new PellumDocument(pj.pdaDocGetDocument(rec)).getItemString("Subject");
            boolean modified = pj.pdaDocIsModified(rec);
            System.out.println(subject + ": " + (modified ? "to the handheld" : "unchanged"));
            if (modified) {
                changed++;
                pj.pdaDocSetRecordId(rec, 100 + i);
                pj.pdaDocSave(rec);
            }
        }
        return changed;
    }

    public static void main(String[] args) {
        PellumJava pj = new Conduit();
        pj.initializeSession(false);
        pj.initApp();
        // The map first, then the kind (0 journal, 1 address book, 2 mail, 3 expense), which a
        // database path given after it overrides, and the server ("" for local).
        if (!pj.openDBs("pilotnotes.vdx", 9, "notes.vdx", "")) {
            System.out.println("could not open notes.vdx and its map");
            System.exit(1);
        }
        pj.readAll("Subjects");
        int first = list(pj);
        pj.termApp();
        pj.initApp();
        pj.openDBs("pilotnotes.vdx", 9, "notes.vdx", "");
        pj.readAll("Subjects");
        int second = list(pj);
        pj.termApp();
        pj.terminateSession();
        System.out.println(first + " record(s) synced, then " + second);
        System.exit(first == 2 && second == 0 ? 0 : 1);
    }
}
