#!/usr/bin/python3
"""Checks that quillery-cli's --help, its manual page and its bash completion name the same
commands and options, that each option is one the program takes (with or without a value as the
page says), that the completion offers what it should, and that groff reads the pages cleanly.

Usage: check_cli_docs.py QUILLERY_CLI PACKAGING_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

OPTION = re.compile(r"(?<![\w-])--[a-z][a-z-]*")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def help_options(cli):
    """{command: set of options} from --help; the program's own options under "-"."""
    text = subprocess.run([cli, "--help"], capture_output=True, text=True, check=True).stdout
    options = {}
    current = None
    for line in text.splitlines():
        if line.startswith("  --"):
            current = "-"
        elif re.match(r"^  [a-z][a-z-]* ", line):
            current = line.split()[0]
        elif not line.startswith("   "):
            current = None
        if current:
            options.setdefault(current, set()).update(OPTION.findall(line))
    return options


def man_options(path):
    """{command: {option: takes a value}} from the .OPTION lines of the page."""
    options = {}
    current = None
    with open(path) as stream:
        for line in stream:
            if line.startswith(".SH"):
                current = "-" if line.split()[1] == "OPTIONS" else None
            elif line.startswith(".SS") and current != "-":
                current = line[3:].strip().strip('"').split()[0]
                options.setdefault(current, {})
            elif line.startswith(".OPTION "):
                words = re.findall(r'"(?:[^"]|"")*"|\S+', line)
                name = words[1].replace("\\-", "-")
                options.setdefault(current or "(outside any command)", {})[name] = words[2] != '""'
    return options


def completion_table(path):
    """{command: {option: takes a value}} from the table of the completion script."""
    with open(path) as stream:
        text = stream.read()
    table = re.search(r"_quillery_cli_table='\n(.*?)'", text, re.S).group(1)
    options = {}
    for line in table.splitlines():
        command, option, value = line.split()
        entry = options.setdefault(command, {})
        if option != "-":
            entry[option] = value != "-"
    return options


def accepted(cli, env, command, option, takes_value):
    """What the program's parser says of the option: given without its value or with one it does
    not take, it must name exactly that fault, never call the option unknown."""
    args = [cli] if command == "-" else [cli, command, "/nonexistent/doc.qlr"]
    if command == "import":
        args.append("/nonexistent/records.txt")
    if command == "-":
        return True  # --help and --version are only taken alone; their runs are checked below
    args.append(option if takes_value else option + "=x")
    err = subprocess.run(args, capture_output=True, text=True, env=env).stderr
    expected = "needs a value" if takes_value else "takes no value"
    return ("option '%s' %s" % (option, expected)) in err


def completions(script, folder, words):
    program = ('source "%s"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quillery_cli; '
               'printf "%%s\\n" "${COMPREPLY[@]}"' % script)
    out = subprocess.run(["bash", "-c", program, "bash"] + words, capture_output=True, text=True, cwd=folder).stdout
    return sorted(line for line in out.splitlines() if line)


def main():
    cli, packaging = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    page = os.path.join(packaging, "man", "quillery-cli.1")
    script = os.path.join(packaging, "bash-completion", "quillery-cli")
    work = tempfile.mkdtemp(prefix="quillery-docs-")
    env = dict(os.environ, QUILLERY_SETTINGS_FILE=os.path.join(work, "settings.ini"),
               QUILLERY_TRANSPORT_FILE=os.path.join(work, "transport.ini"),
               QUILLERY_LOCK_FILE=os.path.join(work, "mail.lock"))
    try:
        in_help = help_options(cli)
        in_man = man_options(page)
        in_completion = completion_table(script)
        check(set(in_help) == set(in_man), "commands: --help %s, manual page %s" % (sorted(in_help), sorted(in_man)))
        check(set(in_help) == set(in_completion),
              "commands: --help %s, completion %s" % (sorted(in_help), sorted(in_completion)))
        for command in sorted(set(in_help) | set(in_man) | set(in_completion)):
            helped = in_help.get(command, set())
            paged = in_man.get(command, {})
            completed = in_completion.get(command, {})
            check(helped == set(paged), "%s: --help %s, manual page %s" % (command, sorted(helped), sorted(paged)))
            check(paged == completed, "%s: manual page %s, completion %s" % (command, paged, completed))
            for option, takes_value in sorted(paged.items()):
                check(accepted(cli, env, command, option, takes_value),
                      "%s %s: the program does not take it %s a value" %
                      (command, option, "with" if takes_value else "without"))
        for option in in_man.get("-", {}):
            check(subprocess.run([cli, option], capture_output=True, env=env).returncode == 0, option + " fails")

        folder = os.path.join(work, "cwd")
        os.makedirs(os.path.join(folder, "sub"))
        for name in ("a.qlr", "b.txt"):
            open(os.path.join(folder, name), "w").close()
        commands = sorted(c for c in in_completion if c != "-")
        cases = [
            (["quillery-cli", ""], sorted(commands + list(in_completion.get("-", {})))),
            (["quillery-cli", "sen"], ["send"]),
            (["quillery-cli", "send", "a.qlr", "--"], sorted(in_completion["send"])),
            (["quillery-cli", "send", "a.qlr", "--on-failure", ""], ["continue", "stop"]),
            (["quillery-cli", "send", "a.qlr", "--on-failure", "=", "s"], ["stop"]),
            (["quillery-cli", "send", "a.qlr", "--on-failure=c"], ["--on-failure=continue"]),
            (["quillery-cli", "send", "a.qlr", "--dry-run", ""], ["sub"]),
            (["quillery-cli", "send", "a.qlr", "--server", ""], []),
            (["quillery-cli", "send", ""], ["a.qlr", "sub"]),
            (["quillery-cli", "import", "a.qlr", ""], ["a.qlr", "b.txt", "sub"]),
        ]
        for words, expected in cases:
            got = completions(script, folder, words)
            check(got == expected, "completion of %s: %s, expected %s" % (words, got, expected))

        groff = shutil.which("groff")
        if groff:
            for name in ("quillery.1", "quillery-cli.1"):
                run = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", os.path.join(packaging, "man", name)],
                                     capture_output=True, text=True)
                check(run.returncode == 0 and not run.stderr.strip(), "groff on %s: %s" % (name, run.stderr.strip()))
        else:
            print("groff is not installed: the pages' roff was not checked")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
