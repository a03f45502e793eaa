/*
 * Turns the first command-line argument into a call of one of the Run functions and makes its
 * result the exit code of the process. The allocator is tuned first, then the forms without a
 * command are answered: --version, --help and an empty command line. What follows the command name
 * is passed on unread, so options are parsed and checked by the command itself. Running out of
 * memory inside a command is caught here and ends in one line on stderr.
 */
#include <cstdio>
#include <malloc.h>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "clicommon.h"

namespace {

// One literal joined from all the lines, printed with fputs, so a percent sign in it would need no
// doubling. Nothing ties the text to the option parsing: an option that is added, renamed or given
// another default in a command has to be changed here by hand. For the CSV import options the
// names must match CsvImportOptionSpecs, and the values of --newlines and --encoding must match
// what ImportCsvIntoDocument accepts. The exit codes at the end are a promise to scripts and have
// to agree with the kExit constants.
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
    "  check DOC.qlr [--max-size BYTES] [--sender ADDR]\n"
    "      Check every active record's mail before sending: tags left unexpanded\n"
    "      (unknown field, field tag in a FILE or ATTACH path, malformed tag), FILE\n"
    "      and ATTACH files missing or unreadable, an empty or malformed address,\n"
    "      the same address active twice, an empty subject and, with --max-size (the\n"
    "      server's SIZE), a mail larger than that. One finding per line on stdout.\n"
    "  send DOC.qlr [--server HOST[:PORT]] [--sender ADDR] [--dry-run DIR]\n"
    "               [--on-failure continue|stop] [--no-save] [--force] [--log FILE]\n"
    "               [--pause MS] [--per-hour N] [--max-size BYTES]\n"
    "               [--per-connection N] [--connections K]\n"
    "               [--mail-format classic|standard]\n"
    "               [--security none|starttls|tls] [--user NAME] [--password-command CMD]\n"
    "               [--fingerprint SHA256] [--auth auto|plain|login|xoauth2]\n"
    "               [--resend-uncertain | --mark-uncertain-sent]\n"
    "      Mail every active record. Server and sender come from the transport store\n"
    "      unless given; retries, pause and line width from the settings. Each status\n"
    "      goes to stderr on its own line. After a record failed every attempt,\n"
    "      --on-failure decides (default: \"Send Options\"/\"Exception Dialog Default\").\n"
    "      A permanent refusal (5xx) fails the record at once, without retries.\n"
    "      Marks are kept durable in DOC.qlr.marks while the run goes on and saved into\n"
    "      the document when it ends, so a killed run can simply be run again.\n"
    "      The records are checked first (as by check); those with problems are not\n"
    "      sent and stay active. A summary (sent, failed, skipped, left) ends the run.\n"
    "      --dry-run DIR  write each mail to DIR/00001.eml, 00002.eml, ... instead\n"
    "      --no-save      leave the document and its marks unchanged on disk\n"
    "      --mail-format  classic (ISO-8859-1, as older copies send) or standard\n"
    "                     (UTF-8 MIME); default: \"Send Options\"/\"Mail Format\"\n"
    "      --force        send the records with problems too\n"
    "      --log FILE     append one line per record to FILE (default: \"Log File\"/\n"
    "                     \"File Name\", relative to the document's folder; an empty\n"
    "                     name writes none; a dry run logs only with --log)\n"
    "      --pause MS     wait MS milliseconds between mails (default: \"Send Options\"/\n"
    "                     \"Pause Between Mails\")\n"
    "      --per-hour N   send at most N mails an hour, 0 for no limit (default:\n"
    "                     \"Send Options\"/\"Mails Per Hour\")\n"
    "      --per-connection N  carry up to N mails over one SMTP session, 1 for a\n"
    "                     fresh connection per mail (default: \"Send Options\"/\n"
    "                     \"Mails Per Connection\")\n"
    "      --connections K  deliver over K SMTP sessions at once, each taking the\n"
    "                     next record (default: \"Send Options\"/\"Connections\");\n"
    "                     a pace (--pause, --per-hour) keeps to one\n"
    "      A record whose mail was in flight when a run died may have arrived: it is\n"
    "      left out and listed, unless --resend-uncertain mails it again or\n"
    "      --mark-uncertain-sent marks it sent.\n"
    "      Ctrl-C ends the record in flight, saves the marks and stops.\n"
    "      --security     starttls (port 587) or tls (port 465) instead of plain text\n"
    "      --user NAME    log in as NAME; the password is the first line printed by\n"
    "                     --password-command CMD, else $QUILLERY_SMTP_PASSWORD, else the\n"
    "                     one the desktop program keeps in the secret store. A login\n"
    "                     always travels encrypted.\n"
    "      --fingerprint  accept exactly the server certificate with this SHA-256\n"
    "      --auth         the login mechanism (default: PLAIN, else LOGIN); with xoauth2\n"
    "                     the password command prints an OAuth 2 access token\n"
    "      Defaults come from the \"Account\" settings.\n"
    "  send DOC.qlr --test-to ADDR [--record N] [--server ...] [--sender ...] [--force]\n"
    "      Send the mail of record N (default: the first active record with text) to\n"
    "      ADDR only. No mark, journal or log is written.\n"
    "  check-server [--server HOST[:PORT]] [--security ...] [--user NAME] [--auth ...]\n"
    "               [--password-command CMD] [--fingerprint SHA256]\n"
    "      Connect, greet, start TLS and log in as send would, then QUIT; print each\n"
    "      step with the server's answer. Exit 0 when every step succeeded.\n"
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
    "3 mail lock not obtained, 4 the check found problems (check; send: those\n"
    "records were not sent, the others were; 1 wins when a record also failed).\n"
    "\n"
    "Environment: QUILLERY_SETTINGS_FILE (the settings file), QUILLERY_TRANSPORT_FILE\n"
    "(the SMTP server and sender store), QUILLERY_LOCK_FILE (the machine-wide mail lock),\n"
    "QUILLERY_SMTP_PASSWORD (the password when no --password-command is given).\n";

} // namespace

// Works through the cases in a fixed order: allocator settings, the two lone options, the missing
// command, then the command names. The test for a missing command has to stay ahead of the first
// use of argv[1] as a string, since a null pointer there would be undefined behaviour. Both
// mallopt calls come before a command allocates its buffers, and their results are ignored because
// a refused value only leaves the default in place and costs speed. 32 MiB is the largest mmap
// threshold glibc accepts on 64-bit systems, so a higher number would have no effect.
int main(int argc, char** argv)
{
    // A run builds a few buffers of the mail's size per record (the mail, its wire form). Above
    // glibc's default threshold each one is a fresh mmap whose pages fault in and are zeroed on
    // every mail; keeping them in the heap lets the next mail reuse them.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // The other half of the same measure. When the free space at the top of the heap passes this
    // limit, free gives it back to the kernel, and the next mail would fault the pages in again.
    // With 64 MiB, two freed buffers of 20 MiB at the top stay in the process, while glibc's
    // default of 128 KiB would release them.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    // Only a lone --version counts. With a further argument it falls through to the command names
    // and ends as an unknown command.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("quillery-cli 1.0\n", stdout);
        return kExitOk;
    }
    // A --help after a command, as in "send --help", makes argc 3 and is left to that command. The
    // text goes to stdout here because it was asked for.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    // Without a command the same text goes to stderr with the usage code, so a script that reads
    // stdout gets no help text in place of data and sees the call fail.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // The first argument is taken as the command whatever it looks like, so an option put before
    // the command ends in the unknown-command message.
    const std::string command = argv[1];
    // Skips the program name and the command. For "quillery-cli send a.qlr --dry-run out" argc is
    // 5 and args holds the last three words; with a bare command the range is empty, and the
    // command itself has to report what is missing.
    const std::vector<std::string> args(argv + 2, argv + argc);
    // Every input is bounded, yet memory may still run out (a huge document on a small
    // machine): end with one line and the usage-error code rather than an abort.
    try {
        // Names are compared whole and with case, so "Preview" is unknown and "check" cannot catch
        // "check-server"; the order of the tests therefore does not matter. A new command needs a
        // branch here and a paragraph in kUsage.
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
        if (command == "check")
            return RunCheck(args);
        if (command == "check-server")
            return RunCheckServer(args);
    } catch (const std::bad_alloc&) {
        // By the time this runs, unwinding has destroyed the command's local objects, document and
        // mail buffers included, which frees memory for building the message.
        PrintError("quillery-cli: out of memory");
        return kExitUsage;
    }
    // Reached only when no name matched, since each branch above returns. The name is repeated in
    // quotes so that a typing error or an empty argument shows.
    PrintError("quillery-cli: unknown command '" + command + "' (see quillery-cli --help)");
    return kExitUsage;
}
