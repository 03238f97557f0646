/*
 * certify.cpp: certificates, certifier contexts and registration: new ID files for users, servers
 * and certifiers, certified by a certifier's key; recertification and cross-certification; the
 * properties of ID files. The key primitives are idfile.cpp's; its rule: a certificate changes
 * only outside the part the password seals, and a private key is never written in the clear.
 */
#include <openssl/crypto.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "identity.h"
#include "net.h"
#include "pcdb.h"
#include "pcenv.h"
#include "pcident.h"
#include "pcnet.h"
#include "pcnote.h"
#include "pcreg.h"
#include "pctime.h"
#include "settings.h"

namespace ipellum {
namespace {

namespace fs = std::filesystem;

// The braces leave out a terminating zero, so sizeof gives exactly the 4 bytes that Unsigned
// writes and ReadCertificate compares.
constexpr char CertificateMagic[4] = {'P', 'L', 'C', 'T'};
// Part of the signed bytes. ReadCertificate refuses every other value as damaged, so a change to
// the layout in Unsigned needs a new number here and a reader that still knows the old one.
constexpr unsigned char CertificateVersion = 1;
constexpr WORD FormatVersion = 2;  // what PcCertContextOpen reports of a certifier's file

// Low byte first whatever the machine's byte order, because the result is signed and stored:
// 0x1234 becomes 34 12. Reader::Word is the inverse.
void PutWord(std::string& out, WORD value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}
void PutDword(std::string& out, DWORD value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}

// A bounds-checked cursor over serialized bytes, the counterpart of PutWord and PutDword. It holds
// a view, so the bytes must outlive it. After a failed read the position may lie in the middle of
// a field, so callers give up at the first false.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes(bytes) {}
    bool Take(void* out, size_t length)
    {
        // Since `at` never passes the end, the subtraction cannot wrap; `at + length > size` could
        // overflow for a huge length.
        if (bytes.size() - at < length)
            return false;
        std::memcpy(out, bytes.data() + at, length);
        at += length;
        return true;
    }
    bool Word(WORD& value)
    {
        unsigned char b[2];
        if (!Take(b, 2))
            return false;
        value = WORD(b[0] | (b[1] << 8));
        return true;
    }
    bool Dword(DWORD& value)
    {
        unsigned char b[4];
        if (!Take(b, 4))
            return false;
        // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more
        // shifted by 24 would run into the sign bit.
        value = DWORD(b[0]) | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
        return true;
    }
    // A length word, then that many bytes. Empty texts and those longer than MAXUSERNAME are
    // refused, the same limits Canonical puts on new names, so a name that passes there can be
    // read back here.
    bool Text(std::string& value)
    {
        WORD length;
        if (!Word(length) || length == 0 || length > MAXUSERNAME || bytes.size() - at < length)
            return false;
        value.assign(bytes.substr(at, length));
        at += length;
        return true;
    }
    // The && fixes the order of the reads, time before date, as Unsigned writes them.
    bool Time(TIMEDATE& value) { return Dword(value.time) && Dword(value.date); }
    size_t Position() const { return at; }
    bool AtEnd() const { return at == bytes.size(); }

private:
    std::string_view bytes;
    size_t at = 0;
};

// The bytes the signature covers: everything in a certificate but the signature itself. The fixed
// fields take 122 bytes, so a subject of 8 bytes and an issuer of 3 give 133. ReadCertificate
// reads the fields in this same order; change both together, or existing certificates no longer
// read.
std::string Unsigned(const Certificate& c)
{
    std::string out(CertificateMagic, sizeof CertificateMagic);
    out += char(CertificateVersion);
    out += char(c.kind);
    PutWord(out, (WORD)c.subject.size());
    out += c.subject;
    out.append((const char*)c.subjectSign.data(), 32);
    out.append((const char*)c.subjectSeal.data(), 32);
    PutWord(out, (WORD)c.issuer.size());
    out += c.issuer;
    out.append((const char*)c.issuerSign.data(), 32);
    for (const TIMEDATE& t : {c.issued, c.expires}) {
        PutDword(out, t.time);
        PutDword(out, t.date);
    }
    return out;
}

/* An open certifier: its identity with the private keys, the expiration of what it issues, and
 * its own certificates, which every file it certifies carries after its own. */
struct Context {
    Identity id;
    TIMEDATE expiration{};
    std::vector<std::string> chain;
};

// The open certifiers by handle. The mutex guards both `next` and `open`. Handle 0 is never given
// out: it stands for no context, as in PcRegCertifier for a top-level certifier.
struct Contexts {
    std::mutex mutex;
    WORD next = 1;
    std::map<WORD, Context> open;
};
Contexts& Table()
{
    // Allocated and never deleted, so a call that arrives while the process is shutting down
    // doesn't meet a destroyed mutex or map.
    static Contexts* table = new Contexts;  // used until the process ends
    return *table;
}

// Hands out a copy, private keys included, so that the lock is held only for the lookup. A
// registration then works on its copy for as long as it takes, even if PcCertContextFree removes
// the entry meanwhile.
bool FindContext(WORD handle, Context& out)
{
    Contexts& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.open.find(handle);
    if (found == table.open.end())
        return false;
    out = found->second;
    return true;
}

// Null and "" both count as an argument left out; a text of blanks counts as given.
bool Given(const char* text)
{
    return text && *text;
}

/* A path from a caller: inside the data directory unless absolute; never climbing out of it. */
STATUS ResolvePath(const char* path, std::string& resolved)
{
    if (!Given(path))
        return ERR_REG_BAD_ARGUMENT;
    fs::path given(path);
    if (given.is_relative()) {
        // Normalising first exposes a climb hidden further in: "a/../../b" becomes "../b" and is
        // refused, while "a/../b" becomes "b" and passes. The work is done on the text alone, so
        // the file need not exist yet.
        fs::path normal = given.lexically_normal();
        if (normal.empty() || *normal.begin() == "..")
            return ERR_REG_BAD_ARGUMENT;
        given = fs::path(DataDirectory()) / normal;
    }
    resolved = given.string();
    return NOERROR;
}

// Strips blanks and tabs only; a line break stays, for NamePart to refuse. Text of nothing but
// blanks gives an empty view.
std::string_view Trim(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

/* One part of a name: no separator, no "=", no line break, not empty once trimmed. */
bool NamePart(const char* text, std::string& part)
{
    std::string_view view = text ? Trim(text) : std::string_view();
    part.assign(view);
    // A "/" or "=" let through would add a component of its own to the name: the part
    // "Ann/OU=Sales" would put its holder into a unit the certifier did not choose.
    return !part.empty() && part.find_first_of("/=\r\n") == std::string::npos;
}

// Every new name passes here before it goes into an ID file or a certificate. The size is checked
// on the canonical form, since that is what gets stored and what Reader::Text limits.
STATUS Canonical(const std::string& name, std::string& canonical)
{
    if (CanonicalName(name, canonical) != NOERROR || canonical.empty() || canonical.size() > MAXUSERNAME)
        return ERR_REG_BAD_NAME;
    return NOERROR;
}

/* "CN=common/OU=unit/" and the certifier's name. */
STATUS EntityName(const std::string& common, const char* unit, const std::string& certifier, std::string& name)
{
    // With common "Ann Lee", unit "Sales" and certifier "O=Org", the text is "CN=Ann
    // Lee/OU=Sales/O=Org". `common` is not checked here; the callers build it from parts that
    // passed NamePart.
    std::string text = "CN=" + common;
    if (Given(unit)) {
        std::string part;
        if (!NamePart(unit, part))
            return ERR_REG_BAD_NAME;
        text += "/OU=" + part;
    }
    return Canonical(text + "/" + certifier, name);
}

// The minimum counts bytes, not characters. A minimum of 0 accepts any password, and none at all.
STATUS CheckPassword(const char* password, WORD minimum)
{
    if (minimum && (!password || std::strlen(password) < minimum))
        return ERR_REG_PASSWORD_SHORT;
    return NOERROR;
}

// Translates the caller's ID type and flags into the attribute bits of the file.
// REG_IDTYPE_AS_CERTIFIER takes over the certifier's IdNorthAmerican bit, or sets it when there is
// no certifier to take it from. The certifier mark is not set here; PcRegCertifier adds it.
STATUS Attributes(BYTE idtype, WORD flags, const Context* certifier, DWORD& attributes)
{
    attributes = 0;
    if (idtype == REG_IDTYPE_NORTH_AMERICAN)
        attributes |= IdNorthAmerican;
    else if (idtype == REG_IDTYPE_AS_CERTIFIER)
        attributes |= certifier ? (certifier->id.attributes & IdNorthAmerican) : IdNorthAmerican;
    else if (idtype != REG_IDTYPE_INTERNATIONAL)
        return ERR_REG_BAD_ARGUMENT;
    if (flags & REG_CLIENT_LIMITED)
        attributes |= IdClientLimited;
    if (flags & REG_CLIENT_FULL)
        attributes |= IdClientFull;
    return NOERROR;
}

/* A new ID file for the name, certified by the certifier (none: a top-level certifier). */
STATUS NewIdFile(const Context* certifier, const std::string& name, const char* password, const std::string& path,
                 DWORD attributes)
{
    Identity id;
    if (STATUS status = NewKeys(id))
        return status;
    id.name = name;
    id.attributes = attributes;
    if (certifier) {
        Certificate own;
        own.kind = CertOwn;
        own.subject = name;
        own.subjectSign = id.signPublic;
        own.subjectSeal = id.sealPublic;
        own.issuer = certifier->id.name;
        own.issuerSign = certifier->id.signPublic;
        PcTimeNow(&own.issued);
        own.expires = certifier->expiration;
        std::string bytes = IssueCertificate(own, certifier->id.signPrivate);
        if (bytes.empty())
            return ERR_ID_CRYPTO;
        // The file's own certificate must come first, as PcRegRecertify and PcRegCrossCertify look
        // for it at index 0. The certifier's chain follows: a unit certified by a top-level
        // certifier holds [unit], and a user of that unit holds [user, unit]. A top-level
        // certifier's file starts with no certificate.
        id.certificates.push_back(bytes);
        id.certificates.insert(id.certificates.end(), certifier->chain.begin(), certifier->chain.end());
    }
    // The certifier vouches for what it made the file (its own key for a top-level certifier):
    // nobody else can then change the attributes, the certifier mark above all.
    if (!VouchAttributes(id, certifier ? certifier->id.signPrivate : id.signPrivate))
        return ERR_ID_CRYPTO;
    return WriteNewIdFile(path, id, password);
}

/* A text-list value: count, lengths, texts. */
std::string TextList(const std::vector<std::string>& texts)
{
    // The texts have no terminators; the lengths alone separate them. {"CN=A/O=B", "A/B"} gives
    // the words 2, 8 and 3, then 11 bytes of text, 17 bytes in all.
    std::string value;
    PutWord(value, (WORD)texts.size());
    for (const std::string& text : texts)
        PutWord(value, (WORD)text.size());
    for (const std::string& text : texts)
        value += text;
    return value;
}

/* The person or server document of a registration in the address book of the server. */
STATUS AddToAddressBook(const char* regserver, const std::string& name, const char* type,
                        const std::vector<std::pair<const char*, const char*>>& texts)
{
    char path[MAXPATH];
    // An empty server name is passed on as null, so both ways of leaving it out build the same
    // path.
    if (STATUS status = PcNetPathBuild(nullptr, Given(regserver) ? regserver : nullptr, "names.vdx", path))
        return status;
    DBHANDLE db = NULLHANDLE;
    STATUS status = PcDbOpen(path, &db);
    if (ERR(status) == ERR_DB_NOT_FOUND) {
        status = PcDbCreate(path, 0, FALSE, 0, 0, 0);
        // ERR_EXISTS means that another caller created the address book between the failed open
        // and this create; theirs is then opened like one made here.
        if (status == NOERROR || ERR(status) == ERR_EXISTS)
            status = PcDbOpen(path, &db);
    }
    if (status)
        return status;
    // From here on a failure does not return: each later step is skipped once `status` is set, so
    // control always reaches the closing of the note and the database, and the first error is the
    // one reported.
    NOTEHANDLE note = NULLHANDLE;
    status = PcNoteCreate(db, &note);
    std::string abbreviated;
    if (!status)
        status = AbbreviatedName(name, abbreviated);
    std::string names = TextList({name, abbreviated});
    if (!status)
        status = PcItemSetText(note, "Form", type, 0xFFFF);
    if (!status)
        status = PcItemSetText(note, "Type", type, 0xFFFF);
    // Both forms of the name go into the item, so the document carries the full and the
    // abbreviated one. The 8 is the length of "FullName" and must change with it.
    if (!status)
        status = PcItemAppend(note, ITEM_SUMMARY, "FullName", 8, TYPE_TEXT_LIST, names.data(), (DWORD)names.size());
    // Texts left out get no item at all rather than an empty one.
    for (const auto& [item, text] : texts)
        if (!status && Given(text))
            status = PcItemSetText(note, item, text, 0xFFFF);
    if (!status)
        status = PcNoteUpdate(note, 0);
    if (note)
        PcNoteClose(note);
    PcDbClose(db);
    return status;
}

/* What a new user's or server's ID file needs before it is written: its password checked, its
 * attributes, and its path (the one given, else the letters and digits of `base` in lower case
 * with ".id"). */
STATUS PrepareIdFile(const char* password, WORD minpassword, BYTE idtype, WORD flags, Context& certifier,
                     const char* idpath, const std::string& base, DWORD& attributes, std::string& path)
{
    if (STATUS status = CheckPassword(password, minpassword))
        return status;
    if (STATUS status = Attributes(idtype, flags, &certifier, attributes))
        return status;
    std::string defaultFile;
    // "AnnO'Neil" gives "annoneil.id". The casts to unsigned char matter: the character functions
    // are undefined for negative values, which bytes of UTF-8 text can have where char is signed.
    for (char c : base)
        if (std::isalnum((unsigned char)c))
            defaultFile += (char)std::tolower((unsigned char)c);
    // The temporary string behind c_str() lives until ResolvePath has returned, and `path`
    // receives a string of its own.
    return ResolvePath(Given(idpath) ? idpath : (defaultFile + ".id").c_str(), path);
}

/* A registration that fails after its ID file is written takes the file back, so that a retry is
 * not refused by the file of the attempt that failed. A mail file it made stays: a retry keeps it. */
STATUS TakeBackIdFile(STATUS status, const std::string& path)
{
    // Call this only once NewIdFile has succeeded. Both callers return directly when it fails;
    // coming here then could delete an ID file that was there before the attempt.
    if (status) {
        std::error_code ignored;  // the registration's own failure is the one to report
        std::filesystem::remove(path, ignored);
    }
    return status;
}

/* The mail file of a new user: a copy of the template the setting "MailTemplate" names, else an
 * empty database. One that is there already is kept. */
STATUS CreateMailFile(const char* mailfile)
{
    if (!Given(mailfile))
        return ERR_REG_BAD_ARGUMENT;
    std::string mailTemplate;
    STATUS status;
    if (SettingText("MailTemplate", mailTemplate) && !mailTemplate.empty()) {
        DBHANDLE db = NULLHANDLE;
        // The copy comes back as an open handle, which nothing here needs, so it is closed at
        // once.
        status = PcDbCreateCopy(mailTemplate.c_str(), mailfile, NOTE_CLASS_ALL, 0, 0, &db);
        if (status == NOERROR)
            PcDbClose(db);
    } else {
        status = PcDbCreate(mailfile, 0, FALSE, 0, 0, 0);
    }
    return ERR(status) == ERR_EXISTS ? NOERROR : status;
}

}  // namespace

// Serializes the certificate and appends the signature of the issuer's private key. An empty
// string means that signing failed; a real certificate is never empty, as it starts with the
// magic. The private key must belong to `issuerSign`, or ReadCertificate will refuse the result.
std::string IssueCertificate(const Certificate& certificate, const Key32& issuerPrivate)
{
    std::string bytes = Unsigned(certificate);
    Signature64 signature;
    if (!SignBytes(issuerPrivate, bytes, signature))
        return "";
    bytes.append((const char*)signature.data(), signature.size());
    return bytes;
}

// Parses and checks in one go; ERR_CERT_DAMAGED covers a wrong layout and a wrong signature alike.
// On failure `c` may be partly filled and must not be used. The signature is checked against the
// issuer key named in the certificate itself, so success says the bytes are intact, not that the
// issuer is the expected one: callers compare `issuerSign` for that.
STATUS ReadCertificate(std::string_view bytes, Certificate& c)
{
    Reader in(bytes);
    char magic[4];
    unsigned char version = 0;
    if (!in.Take(magic, 4) || std::memcmp(magic, CertificateMagic, 4) != 0 || !in.Take(&version, 1) ||
        version != CertificateVersion || !in.Take(&c.kind, 1) || (c.kind != CertOwn && c.kind != CertCross) ||
        !in.Text(c.subject) || !in.Take(c.subjectSign.data(), 32) || !in.Take(c.subjectSeal.data(), 32) ||
        !in.Text(c.issuer) || !in.Take(c.issuerSign.data(), 32) || !in.Time(c.issued) || !in.Time(c.expires))
        return ERR_CERT_DAMAGED;
    // Taken before the signature is read: this is the length of what Unsigned produced, the only
    // bytes the signature covers.
    size_t signedLength = in.Position();
    Signature64 signature;
    // Trailing bytes are refused too, since the signature would not cover them.
    if (!in.Take(signature.data(), signature.size()) || !in.AtEnd())
        return ERR_CERT_DAMAGED;
    if (!VerifyBytes(c.issuerSign, bytes.substr(0, signedLength), signature))
        return ERR_CERT_DAMAGED;
    return NOERROR;
}

}  // namespace ipellum

using namespace ipellum;

// `retarg` must have room for CERT_ARG_SIZE bytes. The longest text accepted is one byte shorter,
// which leaves room for the terminating zero; a longer one is refused, not cut.
STATUS PcCertArgParse(const char* text, char* retarg)
{
    if (!text || !retarg)
        return ERR_REG_BAD_ARGUMENT;
    size_t length = std::strlen(text);
    if (length >= CERT_ARG_SIZE)
        return ERR_REG_BAD_ARGUMENT;
    std::memcpy(retarg, text, length + 1);
    return NOERROR;
}

// Reads a certifier's ID file with its password and keeps it in the table under a new handle until
// PcCertContextFree. The expiration given here goes into the certificates that registration and
// cross-certification issue with this handle; PcRegRecertify takes one of its own. `retname` must
// have room for the whole name and its terminating zero.
STATUS PcCertContextOpen(const char* path, const char* password, const char*, const TIMEDATE* expiration,
                         char* retname, WORD* retcontext, DWORD* rethierarchical, WORD* retversion)
{
    if (!expiration || !retcontext)
        return ERR_REG_BAD_ARGUMENT;
    *retcontext = 0;
    if (retname)
        retname[0] = '\0';
    std::string file;
    if (STATUS status = ResolvePath(path, file))
        return status;
    Context context;
    if (STATUS status = ReadIdFile(file, Given(password) ? password : nullptr, true, context.id))
        return status;
    // The certifier mark decides, not the name: a user's or server's file opens with its password
    // but cannot issue anything.
    if (!(context.id.attributes & IdCertifier))
        return ERR_CERT_NOT_CERTIFIER;
    context.expiration = *expiration;
    // Only certificates of kind CertOwn are handed down to the files this certifier makes.
    // Cross-certificates concern this file alone, and unreadable ones are left out.
    for (const std::string& bytes : context.id.certificates) {
        Certificate certificate;
        if (ReadCertificate(bytes, certificate) == NOERROR && certificate.kind == CertOwn)
            context.chain.push_back(bytes);
    }
    if (retname)
        std::memcpy(retname, context.id.name.c_str(), context.id.name.size() + 1);
    // "OU=" does not contain "O=", so only a real organization component counts.
    if (rethierarchical)
        *rethierarchical = context.id.name.find("O=") != std::string::npos ? 1 : 0;
    if (retversion)
        *retversion = FormatVersion;
    Contexts& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    WORD handle = table.next;
    // Handles are reused after a wrap: 65535 is followed by 0, which is skipped, then by 1 and up,
    // past those still open.
    while (handle == 0 || table.open.count(handle))
        ++handle;
    table.next = WORD(handle + 1);
    // The context is moved away here, so whatever is needed from it, such as the name for
    // `retname`, has to be copied before.
    table.open[handle] = std::move(context);
    *retcontext = handle;
    return NOERROR;
}

// Frees the handle only; a registration already running has its own copy and finishes. Freeing the
// same handle twice gives ERR_CERT_BAD_CONTEXT, unless it was given out again in between.
STATUS PcCertContextFree(WORD context)
{
    Contexts& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.open.erase(context) ? NOERROR : ERR_CERT_BAD_CONTEXT;
}

// Checks come first, then the ID file, then the mail file, then the address book. Whatever can be
// refused is refused before anything is written, and a failure after the ID file exists goes
// through TakeBackIdFile.
STATUS PcRegUser(WORD context, BYTE idtype, const char* regserver, const char* orgunit, const char* lastname,
                 const char* firstname, const char* middle, const char* password, const char* idpath,
                 const char* location, const char* comment, WORD mailprogram, const char* mailserver,
                 const char* mailfile, const char* forward, const char*, const char*, WORD flags, WORD minpassword,
                 DWORD, DWORD)
{
    Context certifier;
    if (!FindContext(context, certifier))
        return ERR_CERT_BAD_CONTEXT;
    std::string last, first, initial;
    // First and middle name may be left out, but one that is given must be valid: blanks alone are
    // an error, not a missing name.
    if (!NamePart(lastname, last) || (Given(firstname) && !NamePart(firstname, first)) ||
        (Given(middle) && !NamePart(middle, initial)))
        return ERR_REG_BAD_NAME;
    if (mailprogram != 0 && mailprogram != 1 && mailprogram != 2 && mailprogram != 99)
        return ERR_REG_BAD_ARGUMENT;
    std::string common = first;
    // A space goes in only between parts that are there: "Ann", "B", "Lee" give "Ann B Lee", and a
    // last name alone gives "Lee".
    if (!initial.empty())
        common += (common.empty() ? "" : " ") + initial;
    common += (common.empty() ? "" : " ") + last;
    std::string name;
    if (STATUS status = EntityName(common, orgunit, certifier.id.name, name))
        return status;
    DWORD attributes;
    std::string path;
    if (STATUS status = PrepareIdFile(password, minpassword, idtype, flags, certifier, idpath, first + last, attributes, path))
        return status;
    // CreateMailFile would refuse this as well, but only after the ID file had been written.
    if ((flags & REG_CREATE_MAIL_DATABASE) && !Given(mailfile))
        return ERR_REG_BAD_ARGUMENT;
    if (STATUS status = NewIdFile(&certifier, name, Given(password) ? password : nullptr, path, attributes))
        return status;
    STATUS status = NOERROR;
    if (flags & REG_CREATE_MAIL_DATABASE)
        status = CreateMailFile(mailfile);
    if (!status && (flags & REG_ADD_TO_ADDRESS_BOOK))
        status = AddToAddressBook(regserver, name, "Person",
                                  {{"MailFile", mailfile},
                                   {"MailServer", mailserver},
                                   {"Location", location},
                                   {"Comment", comment},
                                   {"ForwardingAddress", forward}});
    return TakeBackIdFile(status, path);
}

// Follows the same path as PcRegUser without a mail file. The domain is required even when no
// address book document is asked for.
STATUS PcRegServer(WORD context, BYTE idtype, const char* regserver, const char* orgunit, const char* servername,
                   const char* password, const char* idpath, const char* location, const char* comment,
                   const char* domain, const char*, const char*, const char*, const char*, WORD flags,
                   WORD minpassword, DWORD, DWORD)
{
    Context certifier;
    if (!FindContext(context, certifier))
        return ERR_CERT_BAD_CONTEXT;
    std::string common, domainName;
    if (!NamePart(servername, common) || !NamePart(domain, domainName))
        return ERR_REG_BAD_NAME;
    std::string name;
    if (STATUS status = EntityName(common, orgunit, certifier.id.name, name))
        return status;
    DWORD attributes;
    std::string path;
    if (STATUS status = PrepareIdFile(password, minpassword, idtype, flags, certifier, idpath, common, attributes, path))
        return status;
    if (STATUS status = NewIdFile(&certifier, name, Given(password) ? password : nullptr, path, attributes))
        return status;
    STATUS status = NOERROR;
    if (flags & REG_ADD_TO_ADDRESS_BOOK)
        status = AddToAddressBook(regserver, name, "Server",
                                  {{"Domain", domain}, {"Location", location}, {"Comment", comment}});
    return TakeBackIdFile(status, path);
}

// Makes a certifier's ID file, either under an open certifier ("OU=Sales/O=Org") or as a top-level
// one ("O=Org/C=US"), which must come with context 0. Unlike users and servers it has no default
// file name, so `idpath` is required.
STATUS PcRegCertifier(WORD context, WORD kind, const char*, const char* country, const char* org, const char* unit,
                      const char* password, const char* idpath, const char*, const char*, const char*, const char*,
                      const char*, WORD flags, DWORD, WORD minpassword, DWORD, DWORD)
{
    std::string text;
    Context certifier;
    bool under = kind == REG_KIND_UNDER_CERTIFIER;
    if (under) {
        if (!FindContext(context, certifier))
            return ERR_CERT_BAD_CONTEXT;
        std::string part;
        if (!NamePart(unit, part))
            return ERR_REG_BAD_NAME;
        text = "OU=" + part + "/" + certifier.id.name;
    } else if (kind == REG_KIND_TOP_CERTIFIER && context == 0) {
        std::string part, land;
        if (!NamePart(org, part) || (Given(country) && !NamePart(country, land)))
            return ERR_REG_BAD_NAME;
        text = "O=" + part + (land.empty() ? "" : "/C=" + land);
    } else {
        return ERR_REG_BAD_ARGUMENT;
    }
    std::string name;
    if (STATUS status = Canonical(text, name))
        return status;
    if (STATUS status = CheckPassword(password, minpassword))
        return status;
    // A certifier is opened only through PcCertArgParse: one whose password that refuses could
    // never be opened again.
    if (password && std::strlen(password) >= CERT_ARG_SIZE)
        return ERR_REG_BAD_ARGUMENT;
    DWORD attributes;
    if (STATUS status = Attributes(REG_IDTYPE_AS_CERTIFIER, flags, under ? &certifier : nullptr, attributes))
        return status;
    std::string path;
    if (STATUS status = ResolvePath(idpath, path))
        return status;
    return NewIdFile(under ? &certifier : nullptr, name, Given(password) ? password : nullptr, path,
                     attributes | IdCertifier);
}

// Gives the file's own certificate new dates. Subject and subject keys are carried over from the
// old certificate, and neither the file's password nor its private keys are needed, because the
// certifier signs.
STATUS PcRegRecertify(WORD context, DWORD, const char*, const char*, const char* idpath, const TIMEDATE* expiration,
                      DWORD, DWORD, DWORD, DWORD)
{
    Context certifier;
    if (!FindContext(context, certifier))
        return ERR_CERT_BAD_CONTEXT;
    if (!expiration)
        return ERR_REG_BAD_ARGUMENT;
    std::string path;
    if (STATUS status = ResolvePath(idpath, path))
        return status;
    Identity id;
    if (STATUS status = ReadIdFile(path, nullptr, false, id))
        return status;
    // The issuer is recognised by its signing key, not its name. A top-level certifier's file has
    // no own certificate, so it ends in ERR_CERT_FOREIGN, also when a cross-certificate stands at
    // index 0.
    Certificate own;
    if (id.certificates.empty() || ReadCertificate(id.certificates[0], own) != NOERROR || own.kind != CertOwn ||
        own.issuerSign != certifier.id.signPublic)
        return ERR_CERT_FOREIGN;  // only the certifier of a file renews its certificate
    own.issuer = certifier.id.name;
    PcTimeNow(&own.issued);
    own.expires = *expiration;
    std::string renewed = IssueCertificate(own, certifier.id.signPrivate);
    if (renewed.empty())
        return ERR_ID_CRYPTO;
    id.certificates[0] = renewed;
    return RewriteIdFileCertificates(path, id.certificates);
}

// Issues a certificate across organizations and stores it in the given ID file, again without that
// file's password.
STATUS PcRegCrossCertify(WORD context, DWORD, const char*, const char* idpath, DWORD, const char*, DWORD, DWORD,
                         DWORD, DWORD)
{
    Context certifier;
    if (!FindContext(context, certifier))
        return ERR_CERT_BAD_CONTEXT;
    std::string path;
    if (STATUS status = ResolvePath(idpath, path))
        return status;
    Identity id;
    if (STATUS status = ReadIdFile(path, nullptr, false, id))
        return status;
    Certificate cross;
    cross.kind = CertCross;
    Certificate own;
    if (!id.certificates.empty() && ReadCertificate(id.certificates[0], own) == NOERROR && own.kind == CertOwn) {
        // The subject is the certifier of the file, not its holder. An own certificate carries its
        // issuer's name and signing key but no sealing key, so only those two can be taken over.
        // Without an own certificate the file vouches for itself, and the subject is its own
        // identity.
        cross.subject = own.issuer;
        cross.subjectSign = own.issuerSign;
    } else {
        cross.subject = id.name;
        cross.subjectSign = id.signPublic;
        cross.subjectSeal = id.sealPublic;
    }
    cross.issuer = certifier.id.name;
    cross.issuerSign = certifier.id.signPublic;
    PcTimeNow(&cross.issued);
    cross.expires = certifier.expiration;
    std::string bytes = IssueCertificate(cross, certifier.id.signPrivate);
    if (bytes.empty())
        return ERR_ID_CRYPTO;
    // One cross-certificate of a certifier for a subject: a new one replaces the old (in a file
    // without its own certificate, the first one too).
    std::vector<std::string> kept;
    // Matched by both signing keys, so a changed name still replaces the old entry. Order is kept,
    // which leaves the own certificate at index 0: [own, A, B] with A issued anew becomes [own, B,
    // A]. Certificates that cannot be read are kept untouched.
    for (size_t i = 0; i < id.certificates.size(); ++i) {
        Certificate held;
        if (ReadCertificate(id.certificates[i], held) == NOERROR && held.kind == CertCross &&
            held.issuerSign == cross.issuerSign && held.subjectSign == cross.subjectSign)
            continue;
        kept.push_back(id.certificates[i]);
    }
    kept.push_back(bytes);
    return RewriteIdFileCertificates(path, kept);
}

// Answers from the file without its password. The name comes back as bare bytes with no
// terminating zero, so `retlength` is needed to know where it ends; every other property is a
// DWORD of 0 or 1. On failure `retlength` stays 0.
STATUS PcIdFileProperty(const char* path, WORD property, void* retvalue, WORD size, WORD* retlength)
{
    if (retlength)
        *retlength = 0;
    if (!retvalue)
        return ERR_REG_BAD_ARGUMENT;
    std::string file;
    if (STATUS status = ResolvePath(path, file))
        return status;
    Identity id;
    if (STATUS status = ReadIdFile(file, nullptr, false, id))
        return status;
    if (property == IDFILE_USER_NAME) {
        if (id.name.size() > size)
            return ERR_IDFILE_BUFFER;
        std::memcpy(retvalue, id.name.data(), id.name.size());
        if (retlength)
            *retlength = (WORD)id.name.size();
        return NOERROR;
    }
    DWORD value;
    switch (property) {
    case IDFILE_NORTH_AMERICAN: value = id.attributes & IdNorthAmerican; break;
    case IDFILE_HIERARCHICAL: value = id.name.find("O=") != std::string::npos; break;
    case IDFILE_SAFE: value = id.attributes & IdSafe; break;
    case IDFILE_CERTIFIER: value = id.attributes & IdCertifier; break;
    case IDFILE_CLIENT_LIMITED: value = id.attributes & IdClientLimited; break;
    case IDFILE_CLIENT_FULL: value = id.attributes & IdClientFull; break;
    default: return ERR_IDFILE_BAD_PROPERTY;
    }
    if (size < sizeof value)
        return ERR_IDFILE_BUFFER;
    // The masks above leave the attribute's own bit, whatever its position; callers are given 1.
    value = value ? 1 : 0;
    std::memcpy(retvalue, &value, sizeof value);
    if (retlength)
        *retlength = sizeof value;
    return NOERROR;
}
