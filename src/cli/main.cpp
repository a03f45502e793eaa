#include <cstdio>
#include <malloc.h>
#include <cstring>
#include <string>
#include <vector>

#include "clicommon.h"

namespace {

const char kUsage[] =
    "Usage: quillery-cli COMMAND ARGUMENTS...\n"
    "\n"
    "Runs Quillery mailings without the desktop program.\n"
    "\n"
    "Commands:\n"
    "  preview DOC.qlr [--record N] [--mail-format classic|standard]\n"
    "      Print to stdout, byte for byte, the mail a run would compose for record N\n"
    "      (1-based, counting every record; default: the first active record with text).\n"
    "      A Bcc, which the mail does not show, is named on stderr; so are attachment\n"
    "      files the record names that are missing (exit code 1: a run would fail it).\n"
    "  send DOC.qlr [--server HOST[:PORT]] [--sender ADDR] [--dry-run DIR]\n"
    "               [--on-failure continue|stop] [--no-save]\n"
    "               [--mail-format classic|standard]\n"
    "      Mail every active record. Server and sender come from the transport store\n"
    "      unless given; retries, pause and line width from the settings. Each status\n"
    "      goes to stderr on its own line. After a record failed every attempt,\n"
    "      --on-failure decides (default: \"Send Options\"/\"Exception Dialog Default\").\n"
    "      Marks are kept durable in DOC.qlr.marks while the run goes on and saved into\n"
    "      the document when it ends, so a killed run can simply be run again.\n"
    "      --dry-run DIR  write each mail to DIR/00001.eml, 00002.eml, ... instead\n"
    "      --no-save      leave the document and its marks unchanged on disk\n"
    "      --mail-format  classic (ISO-8859-1, as older copies send) or standard\n"
    "                     (UTF-8 MIME); default: \"Send Options\"/\"Mail Format\"\n"
    "      Ctrl-C ends the record in flight, saves the marks and stops.\n"
    "  import DOC.qlr RECORDS.txt [--append] [--format csv|records]\n"
    "      Import Records (replacing records and fields), or with --append add the\n"
    "      file's lines as records. DOC.qlr is created when missing.\n"
    "      A file ending in .csv or .tsv, or --format csv, is read as CSV: the header\n"
    "      row names the fields, each further row is a record. CSV options:\n"
    "      --separator C     , ; | or TAB (default: detected; TAB for .tsv)\n"
    "      --encoding E      auto, utf-8, windows-1252 or iso-8859-1 (default: auto)\n"
    "      --email-field N   the e-mail column, or (none) (default: the column named\n"
    "                        email, e-mail or mail, else the one holding addresses)\n"
    "      --newlines blank|refuse  a line break in a value becomes a blank (default)\n"
    "                        or refuses the import\n"
    "      --no-header       the first row is a record too; fields are Column 1, ...\n"
    "  export DOC.qlr OUT.txt [--separator SEP] [--header] [--format csv|records]\n"
    "      Export Records, with SEP between the fields (default: the document's\n"
    "      separator), with the Delimiter/Email/Headings header when --header is given.\n"
    "      OUT ending in .csv or .tsv, or --format csv, writes CSV (UTF-8, a header\n"
    "      row, SEP one character, default , or TAB for .tsv). OUT - writes to stdout.\n"
    "  set DOC.qlr [--subject TEXT] [--body-file FILE] [--cc TEXT] [--bcc TEXT]\n"
    "              [--reply-to TEXT] [--html on|off]\n"
    "      Set the subject, the body (the file's text, its line ends made CR LF) and the\n"
    "      Cc, Bcc and Reply-To templates (tags as in the subject; an empty TEXT clears\n"
    "      one). Cc and Reply-To become header lines, Bcc only envelope recipients.\n"
    "      --html on: \"Send as HTML too\", the body read as Markdown also goes as an\n"
    "      HTML part (standard mail form only). DOC.qlr is created when missing.\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit codes: 0 every processed record delivered (or the command succeeded),\n"
    "1 a record failed, 2 usage or document error (nothing changed on disk),\n"
    "3 mail lock not obtained.\n"
    "\n"
    "Environment: QUILLERY_SETTINGS_FILE (the settings file), QUILLERY_TRANSPORT_FILE\n"
    "(the SMTP server and sender store), QUILLERY_LOCK_FILE (the machine-wide mail lock).\n";

} // namespace

int main(int argc, char** argv)
{
    // A run builds a few buffers of the mail's size per record (the mail, its wire form). Above
    // glibc's default threshold each one is a fresh mmap whose pages fault in and are zeroed on
    // every mail; keeping them in the heap lets the next mail reuse them.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("quillery-cli 1.0\n", stdout);
        return kExitOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "preview")
        return RunPreview(args);
    if (command == "send")
        return RunSend(args);
    if (command == "import")
        return RunImport(args);
    if (command == "export")
        return RunExport(args);
    if (command == "set")
        return RunSet(args);
    PrintError("quillery-cli: unknown command '" + command + "' (see quillery-cli --help)");
    return kExitUsage;
}
