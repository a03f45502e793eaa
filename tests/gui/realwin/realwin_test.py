#!/usr/bin/python3
"""Real-window tests of the desktop program: real X keys and clicks on the real windows.

Usage: realwin_test.py PROGRAM SCENARIO WORKDIR
Scenarios: panes, dialogs, tools, commands, mailing (see the functions of the same names).
The sandbox files (QUILLERY_SETTINGS_FILE and friends) come from the environment ctest sets;
quillery-cli is taken from beside PROGRAM. REALWIN_VERBOSE=1 logs every key group pressed;
REALWIN_TRACE_AFTER=SECONDS prints the driver's stack after that many seconds (to see where a
run waits).
"""
import faulthandler
import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realwin import (Failure, Session, expect, expect_equal, log, main, wait_for)  # noqa: E402

# Letters, a capital, a digit, "@" and accented letters: each goes through the keyboard as a user
# types it (the capital and "@" with Shift held, the accented letters through their own keysyms).
TYPED = "aZ9@\u00e9\u00fc\u00c9"
MODIFIERS = ["shift", "ctrl", "alt"]
# Keys that stay in the control, pressed in one go, then those that may move the focus elsewhere
# or close the dialog, each pressed after the control got the focus back.
STAYING_KEYS = ["shift", "ctrl", "Delete", "BackSpace", "Left", "Right", "Up", "Down", "Home", "End"]
MOVING_KEYS = ["alt", "Tab", "shift+Tab", "F1", "F6", "Return", "Escape"]
KEY_GROUPS = [STAYING_KEYS] + [[key] for key in MOVING_KEYS]
FIELD_KEY_GROUPS = [STAYING_KEYS] + [[key] for key in MOVING_KEYS if key not in ("Return", "Escape")]

VERBOSE = bool(os.environ.get("REALWIN_VERBOSE"))
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support")


def clear_sandbox():
    """Starts every scenario from no settings: the files are this test's own (set by ctest)."""
    for variable in ("QUILLERY_SETTINGS_FILE", "QUILLERY_TRANSPORT_FILE", "QUILLERY_TRANSPORT_USER_FILE"):
        path = os.environ.get(variable)
        if not path:
            raise Failure("%s is not set: the test would touch the user's files" % variable)
        if os.path.exists(path):
            os.remove(path)


def dismiss_others(s, keep=(), timeout=8.0):
    """Closes every window but the main window and those named in KEEP (Escape, then a Cancel,
    No or OK button), and returns the names of the windows it closed."""
    closed = []
    deadline = time.monotonic() + timeout
    while True:
        extras = [w for w in s.windows() if w != s.main and w.name not in keep]
        if not extras:
            return closed
        if time.monotonic() > deadline:
            raise Failure("could not close %s" % extras)
        window = extras[-1]
        name = window.name
        s.focus_window(name)
        s.key("Escape")
        s.settle(0.12)
        if window.showing():
            for caption in ("Cancel", "No", "OK", "Close"):
                buttons = window.find_all(role="push button", name=caption)
                if buttons:
                    buttons[0].click()
                    break
        closed.append(name)


def press_modifiers(s):
    """Shift, Ctrl and Alt pressed alone. Alt alone moves the focus to the menu bar, as on every
    desktop; Escape hands it back to the control that had it."""
    s.key(*MODIFIERS)
    if s.main.showing() and any(n.focused() for n in s.main.find_all(role="menu bar")):
        s.key("Escape")


def other_window(s, timeout=10.0):
    """The window, other than the main window, that a command has just opened."""
    return wait_for(lambda: next((w for w in s.windows() if w != s.main), None), "a window to open", timeout)


def focus(s, title):
    """Gives the focus to the dialog titled TITLE, or to the main window for None."""
    if title is None:
        focus_main(s)
    else:
        s.focus_window(title)


def focus_main(s):
    s.xdotool("windowfocus", "--sync", s.main_window_id)
    s.settle(0.05)


def start(s):
    s.main = s.main_window()
    ids = s.xdotool("search", "--onlyvisible", "--pid", s.app.pid).split()
    expect(ids, "no visible window of the program")
    s.main_window_id = ids[0]
    for window_id in ids:
        if s.xdotool("getwindowname", window_id).strip() == s.main.name:
            s.main_window_id = window_id
    focus_main(s)
    return s.main


def document_frame(s):
    return s.main.find(role="frame", predicate=lambda n: n != s.main, timeout=5)


# --- controls -------------------------------------------------------------------------------------
def exercise_text(s, window_title, node, reopen=None, check_typing=True, groups=None):
    """Types TYPED and the modifiers into a text control and checks nothing typed was lost, then
    presses every key of KEY_GROUPS in it; REOPEN brings the control back when a key closed its window."""
    label = "%s / %s" % (window_title or "main window", node.name)
    focus(s, window_title)
    node.click()
    s.key("End")
    before = node.text()
    s.type(TYPED)
    press_modifiers(s)
    s.type("Q")
    # A password field hides its text from assistive technology, so only the other keys count.
    if check_typing and node.editable() and node.name != "Password":
        expect_equal(node.text(), before + TYPED + "Q", "text of " + label)
    for keys in groups or KEY_GROUPS:
        if VERBOSE:
            log("   keys", keys)
        if reopen and not node.showing():
            node = reopen()
        focus(s, window_title)
        node.click()
        s.key(*keys)
        dismiss_others(s, keep=(window_title,))
    log("  keys ok in", label)
    return node


def open_list_editor(s, row):
    focus_main(s)
    row.click()
    s.key("Escape", "Return")


def exercise_list_editor(s, list_node, wanted_after_typing):
    """Opens the in-place editor of the list's first row, types into it with the modifiers held
    and pressed alone, commits with Escape and checks the row; then presses each key of KEY_GROUPS with
    the editor open."""
    row = list_node.find(role="list item")
    open_list_editor(s, row)
    s.type(TYPED[:2])
    press_modifiers(s)
    s.type(TYPED[2:] + "Q")
    s.key("Escape")
    first = list_node.find(role="list item")
    expect_equal(first.name, wanted_after_typing, "row of %s after typing" % list_node.name)
    for keys in KEY_GROUPS:
        row = list_node.find(role="list item")
        open_list_editor(s, row)
        s.key(*keys)
        dismiss_others(s)
    focus_main(s)
    list_node.find(role="list item").click()
    s.key("Escape")
    log("  keys ok in the editor of", list_node.name)


def exercise_keys_only(s, window_title, node):
    for keys in KEY_GROUPS:
        if not node.showing():
            return
        focus(s, window_title)
        node.click()
        s.key(*keys)
        dismiss_others(s, keep=(window_title,))
    log("  keys ok in", window_title or "main window", "/", node.role, node.name)


def panes(program, workdir):
    """Every editable control of a document window: subject, body, record editor, field-name
    editor, the separator and the e-mail choice."""
    clear_sandbox()
    with Session(program, workdir) as s:
        start(s)
        subject = s.main.find(role="text", name="Subject")
        exercise_text(s, None, subject)
        # The document is modified now; its title shows no stray mark.
        expect_equal(s.main.name, "Quillery - [Message1]", "main window title")
        body = s.main.find(role="text", name="Message")
        exercise_text(s, None, body)
        records = s.main.find(role="list", name="Records list")
        exercise_list_editor(s, records, TYPED + "Q")
        fields = s.main.find(role="list", name="Fields list")
        exercise_list_editor(s, fields, TYPED + "Q")
        separator = s.main.find(role="text", name="Field Separator")
        exercise_text(s, None, separator)
        exercise_keys_only(s, None, s.main.find(role="combo box", name=None,
                                                       predicate=lambda n: n.name in ("(none)", "")))
        quit_discarding(s)


def quit_discarding(s):
    """File > Exit, answering No to every save prompt; the program must end with code 0."""
    focus_main(s)
    try:
        s.choose("File", "Exit")
    except Failure:
        if s.app.poll() is None:
            raise
    deadline = time.monotonic() + 15
    while s.app.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("the program did not end after File > Exit")
        try:
            prompts = [w for w in s.windows() if w != s.main]
        except Failure:
            if s.app.poll() is not None:
                break
            raise
        if prompts:
            no = prompts[-1].find_all(role="push button", name="No")
            if not no:
                raise Failure("unexpected window at exit: %s" % prompts[-1])
            try:
                s.focus_window(prompts[-1].name)
                no[0].click()
            except Failure:
                if s.app.poll() is not None:
                    break
                raise
        time.sleep(0.1)
    expect_equal(s.wait_exit(), 0, "exit code")


# --- dialogs --------------------------------------------------------------------------------------
def open_by_menu(s, menu, entry, title):
    def opener():
        focus_main(s)
        s.choose(menu, entry)
        return s.window(title)
    return opener


def open_by_button(s, name, title):
    button = s.main.find(role="push button", name=name)

    def opener():
        focus_main(s)
        button.click()
        return s.window(title)
    return opener


def exercise_dialog(s, title, opener, check_typing=True):
    """Opens a dialog, works every text field in it that is enabled, and closes it again, by
    Escape and by its Cancel button. CHECK_TYPING is off for Qt's own font dialog, whose
    family field completes what is typed to the fonts there are."""
    window = opener()
    fields = window.find_all(role="text", predicate=lambda n: n.enabled())
    log(" dialog %r: %d text fields" % (title, len(fields)))
    for index in range(len(fields)):
        try:
            window = s.window(title, timeout=0.3)
        except Failure:
            window = opener()
        node = window.find_all(role="text", predicate=lambda n: n.enabled())[index]

        def reopen(index=index):
            dismiss_others(s)
            return opener().find_all(role="text", predicate=lambda n: n.enabled())[index]
        # Enter and Escape go to the dialog's buttons from any field; they are pressed in the
        # first field, which the dialog then has to be opened again for.
        exercise_text(s, title, node, reopen, check_typing, KEY_GROUPS if index == 0 else FIELD_KEY_GROUPS)
    dismiss_others(s)
    s.window_gone(title)
    # Once more, closed by its button.
    window = opener()
    buttons = window.find_all(role="push button", predicate=lambda n: n.name in ("Cancel", "Close", "OK"))
    expect(buttons, "dialog %r has no Cancel, Close or OK button" % title)
    s.focus_window(title)
    buttons[0].click()
    s.window_gone(title)
    dismiss_others(s)


def prepared_document(program, workdir):
    """A document with two records and their fields, made by the command-line program."""
    record_file = os.path.join(workdir, "people.txt")
    with open(record_file, "w", newline="") as stream:
        stream.write(RECORDS)
    document = os.path.join(workdir, "people.qlr")
    if os.path.exists(document):
        os.remove(document)
    cli = os.path.join(os.path.dirname(program), "quillery-cli")
    subprocess.run([cli, "import", document, record_file], check=True, timeout=30, capture_output=True)
    return document


def dialogs(program, workdir):
    """Opens and closes the dialogs of the menus and works their fields."""
    clear_sandbox()
    with Session(program, workdir, args=[prepared_document(program, workdir)]) as s:
        start(s)
        exercise_dialog(s, "Options", open_by_menu(s, "File", "Send Options", "Options"))
        exercise_dialog(s, "Find", open_by_menu(s, "Edit", "Find...", "Find"))
        exercise_dialog(s, "Replace", open_by_menu(s, "Edit", "Replace...", "Replace"))
        exercise_dialog(s, "Sort Records", open_by_menu(s, "Records", "Sort Records...", "Sort Records"))
        exercise_dialog(s, "Export Records", open_by_menu(s, "Export", "Export Records", "Export Records"))
        exercise_dialog(s, "Select Font", open_by_menu(s, "View", "Select Message Font", "Select Font"),
                        check_typing=False)
        exercise_dialog(s, "About Quillery", open_by_menu(s, "Help", "About Quillery...", "About Quillery"))
        quit_discarding(s)


def open_by_mark(s, list_name, title):
    """Opens a preview by a click on a row's magnifier (the leftmost mark of a record row, the
    only one of a field row)."""
    def opener():
        focus_main(s)
        list_node = s.main.find(role="list", name=list_name)
        x, y, w, h = list_node.extents()
        rx, ry, rw, rh = list_node.find(role="list item").extents()
        s.click(x + w - 8 - (32 if list_name == "Records list" else 0), ry + rh // 2)
        return s.window(title)
    return opener


def tools(program, workdir):
    """The tag dialogs, the previews and the file choosers, each opened, worked and closed."""
    clear_sandbox()
    with Session(program, workdir, args=[prepared_document(program, workdir)]) as s:
        start(s)
        exercise_dialog(s, "Insert Field", open_by_button(s, "<%FIELD%>", "Insert Field"))
        exercise_dialog(s, "Conditional Insert ", open_by_button(s, "<%IF%>", "Conditional Insert "))
        exercise_dialog(s, "Insert File", open_by_button(s, "<%FILE%>", "Insert File"))
        exercise_dialog(s, "Attach File", open_by_button(s, "<%ATTACH%>", "Attach File"))
        exercise_dialog(s, "Message Preview", open_by_mark(s, "Records list", "Message Preview"))
        exercise_dialog(s, "Field Preview", open_by_mark(s, "Fields list", "Field Preview"))
        for menu, entry in (("File", "Open..."), ("File", "Save As..."), ("Import", "Import Message"),
                            ("Import", "Import Records"), ("Export", "Export Message"),
                            ("Records", "Append Records...")):
            focus_main(s)
            s.choose(menu, entry)
            window = other_window(s)
            if entry == "Import Records":
                # The document has records: Import asks before it replaces them.
                texts = [n.name for n in window.find_all(role="label")]
                expect(any("Do you want to replace" in text for text in texts),
                       "the question before Import Records: %s" % texts)
                question = window.name
                s.focus_window(question)
                window.find(role="push button", name="Yes").click()
                s.window_gone(question)
                window = other_window(s)
            title = window.name
            name_field = window.find(role="text")
            s.focus_window(title)
            name_field.click()
            s.type(TYPED)
            press_modifiers(s)
            expect(TYPED in name_field.text(), "file name typed into %r was lost" % title)
            s.key("Escape")
            s.window_gone(title)
            log(" file dialog %r of %s > %s ok" % (title, menu, entry))
        quit_discarding(s)


# --- commands -------------------------------------------------------------------------------------
def run_command(s, what, action):
    focus_main(s)
    action()
    s.settle(0.05)
    closed = dismiss_others(s)
    log("  %s%s" % (what, (" -> closed " + ", ".join(map(repr, closed))) if closed else ""))
    return closed


# The window each of these menu items must bring up: a click that lands nowhere fails.
OPENS = {("File", "Open..."): "Open", ("File", "Save As..."): "Save As", ("File", "Send Options"): "Options",
         ("Edit", "Find..."): "Find", ("Edit", "Replace..."): "Replace",
         ("Records", "Sort Records..."): "Sort Records", ("Records", "Append Records..."): "Append Records From File",
         # With records in the document, Import Records asks first whether to replace them.
         ("Import", "Import Message"): "Open", ("Import", "Import Records"): ("Open", "Quillery"),
         ("Export", "Export Message"): "Save As", ("Export", "Export Records"): "Export Records",
         ("View", "Select Message Font"): "Select Font", ("Help", "About Quillery..."): "About Quillery"}


def click_every_menu_item(s, skip):
    for menu in [m.name for m in s.top_menus()]:
        for entry, enabled in s.menu_items(menu):
            entry = entry.split("\t")[0]
            # A recent document's entry opens it: the scenario opens documents on its own.
            if entry in skip or (menu == "File" and entry[:1].isdigit()):
                continue
            closed = run_command(s, "%s > %s%s" % (menu, entry, "" if enabled else " (disabled)"),
                                 lambda: (s.choose(menu, entry), s.key("Escape") if not enabled else None))
            if (menu, entry) in OPENS:
                wanted = OPENS[(menu, entry)]
                wanted = wanted if isinstance(wanted, tuple) else (wanted,)
                expect(any(title in closed for title in wanted), "%s > %s opened none of %r" % (menu, entry, wanted))
            for role, entry_name in (("tool bar", "Toolbar"), ("status bar", "Status Bar")):
                if not [n for n in s.main.children() if n.role == role and n.showing()]:
                    run_command(s, "View > %s again" % entry_name, lambda: s.choose("View", entry_name))
                    wait_for(lambda: [n for n in s.main.children() if n.role == role and n.showing()],
                             "the %s to show again" % role, 5)


def click_every_toolbar_button(s, skip=()):
    for button in s.toolbar_buttons():
        name = button.name.split("\t")[0]
        if name in skip:
            continue
        run_command(s, "toolbar %s%s" % (name, "" if button.enabled() else " (disabled)"), button.click)


def answer_no(s, timeout=3.0):
    """Answers No to the save prompt, if one comes up."""
    try:
        prompt = wait_for(lambda: next((w for w in s.windows() if w != s.main), None), "a prompt", timeout)
    except Failure:
        return
    s.focus_window(prompt.name)
    prompt.find(role="push button", name="No").click()
    wait_for(lambda: not prompt.showing(), "the prompt to close", 5)


def close_documents(s):
    for _ in range(5):
        if not s.main.find_all(role="frame", predicate=lambda n: n != s.main):
            return
        focus_main(s)
        s.choose("File", "Close")
        answer_no(s)
        log("  File > Close")
    raise Failure("the documents do not close")


def commands(program, workdir):
    """Clicks every toolbar button and every menu item, with a document and without one."""
    clear_sandbox()
    with Session(program, workdir, args=[prepared_document(program, workdir)]) as s:
        start(s)
        log(" with a document:")
        click_every_toolbar_button(s, skip=("New",))
        # Those that end the document or the program come last.
        click_every_menu_item(s, skip=("New", "Close", "Exit", "Recent File"))
        run_command(s, "toolbar New", s.toolbar_button("New").click)
        expect(len(s.main.find_all(role="frame", predicate=lambda n: n != s.main)) >= 1, "New opened no document")
        close_documents(s)
        log(" without a document:")
        expect_equal(s.main.name, "Quillery", "title without a document")
        menus = [m.name for m in s.top_menus()]
        expect_equal(menus, ["File", "View", "Help"], "menus without a document")
        enabled = [b.name for b in s.toolbar_buttons() if b.enabled()]
        expect_equal(enabled, ["New", "Open"], "toolbar buttons enabled without a document")
        click_every_toolbar_button(s, skip=("New",))
        click_every_menu_item(s, skip=("New", "Exit", "Recent File"))
        run_command(s, "File > New", lambda: s.choose("File", "New"))
        expect(s.main.find_all(role="frame", predicate=lambda n: n != s.main), "File > New opened no document")
        quit_discarding(s)


# --- a whole mailing ------------------------------------------------------------------------------
RECORDS = ("Delimiter:;\r\nEmail:EMail\r\nHeadings:Name;EMail\r\n"
           "Ann;ann@example.com\r\nBob;bob@example.com\r\n")


def start_server(outdir):
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(SUPPORT, "smtp_server.py"), outdir,
                               "--lifetime", "90"], stdout=subprocess.PIPE, text=True)
    port = server.stdout.readline().strip()
    if not port.isdigit():
        server.kill()
        raise Failure("the SMTP server did not start")
    return server, int(port)


def choose_file(s, menu, entry, path):
    focus_main(s)
    s.choose(menu, entry)
    window = other_window(s)
    title = window.name
    s.focus_window(title)
    name_field = window.find(role="text")
    name_field.click()
    s.key("ctrl+a")
    s.type(path)
    s.key("Return")
    wait_for(lambda: not window.showing(), "the file dialog to close", 5)


def rows(list_node):
    return [item.name for item in list_node.find_all(role="list item")]


def mailing(program, workdir):
    """Import records, edit, preview, send to a local server, save, reopen and check."""
    clear_sandbox()
    outdir = os.path.join(workdir, "mails")
    os.makedirs(outdir, exist_ok=True)
    for name in os.listdir(outdir):
        os.remove(os.path.join(outdir, name))
    record_file = os.path.join(workdir, "people.txt")
    with open(record_file, "w", newline="") as stream:
        stream.write(RECORDS)
    document = os.path.join(workdir, "mailing.qlr")
    if os.path.exists(document):
        os.remove(document)
    server, port = start_server(outdir)
    try:
        with Session(program, workdir) as s:
            start(s)
            # The server, the sender and two sessions at once, typed into the Options dialog.
            focus_main(s)
            s.choose("File", "Send Options")
            options = s.window("Options")
            s.focus_window("Options")
            for name, value in (("Mail Server (SMTP)", "127.0.0.1:%d" % port),
                                ("Sender address", "Sender@Example.com"),
                                ("Connections", "2")):
                field = options.find(role="text", name=name)
                field.click()
                s.key("ctrl+a")
                s.type(value)
                expect_equal(field.text(), value, name)
            options.find(role="push button", name="OK").click()
            s.window_gone("Options")
            with open(os.environ["QUILLERY_SETTINGS_FILE"], encoding="latin-1") as stream:
                expect("Connections=2" in stream.read(), "the Options dialog stored two sessions")

            choose_file(s, "Import", "Import Records", record_file)
            records = s.main.find(role="list", name="Records list")
            wait_for(lambda: rows(records) == ["Ann;ann@example.com", "Bob;bob@example.com"], "imported records", 5)
            fields = s.main.find(role="list", name="Fields list")
            expect_equal(rows(fields), ["Name", "EMail"], "imported fields")

            # Edits: a subject and a body with tags, a record changed in place.
            subject = s.main.find(role="text", name="Subject")
            s.focus_window(s.main.name)
            subject.click()
            s.type("Hello <%FIELD_Name%>")
            body = s.main.find(role="text", name="Message")
            body.click()
            s.type("Dear <%FIELD_Name%>,")
            s.key("Return")
            s.type("caf\u00e9 @ 9")
            second = records.find_all(role="list item")[1]
            open_list_editor(s, second)
            s.type("B\u00e9a;bea@example.com")
            s.key("Escape")
            wait_for(lambda: rows(records)[1] == "B\u00e9a;bea@example.com", "the edited record", 5)

            # Preview of the first record: its magnifier is the leftmost of the three marks.
            first = records.find_all(role="list item")[0]
            x, y, w, h = records.extents()
            fx, fy, fw, fh = first.extents()
            focus_main(s)
            s.click(x + w - 2 - 40, fy + fh // 2)
            preview = s.window("Message Preview")
            labels = [n.name for n in preview.find_all(role="label")]
            expect("Hello Ann" in labels, "preview shows the subject: %s" % labels)
            expect("ann@example.com" in labels, "preview shows the recipient: %s" % labels)
            preview_body = preview.find(role="text", name="Message").text()
            expect("Dear Ann," in preview_body, "preview body: %r" % preview_body)
            s.focus_window("Message Preview")
            s.key("Escape")
            s.window_gone("Message Preview")

            # Send from the toolbar, then wait for both mails.
            focus_main(s)
            s.toolbar_button("Send").click()
            # Send asks once: how many mails, through which server, from which sender.
            question = s.window("Quillery", timeout=10)
            texts = [n.name for n in question.find_all(role="label")]
            expect(any("Send 2 mails" in text for text in texts), "the question before Send: %s" % texts)
            yes = question.find_all(role="push button", predicate=lambda n: n.name == "Yes")
            expect(yes, "the question before Send has no Yes button")
            s.focus_window("Quillery")
            yes[0].click()
            # The classic mail form warns once about the accented letters, then the run starts.
            warning = s.window("Quillery", timeout=10)
            texts = [n.name for n in warning.find_all(role="label")]
            expect(any("outside ASCII" in text for text in texts), "the classic form's warning: %s" % texts)
            s.focus_window("Quillery")
            s.key("Return")
            def both_mails_arrived():
                for window in s.windows():
                    if window != s.main and window.role == "alert":
                        texts = [n.name for n in window.find_all(role="label")]
                        if len([n for n in os.listdir(outdir) if n.endswith(".json")]) < 2:
                            raise Failure("the run stopped with %s" % texts)
                return len([n for n in os.listdir(outdir) if n.endswith(".json")]) == 2
            wait_for(both_mails_arrived, "two mails at the server", 30)
            dismiss_others(s, timeout=10)
            mails = {}
            for name in sorted(os.listdir(outdir)):
                if name.endswith(".json"):
                    with open(os.path.join(outdir, name)) as stream:
                        envelope = json.load(stream)
                    with open(os.path.join(outdir, name[:-5] + ".eml"), "rb") as stream:
                        mails[envelope["rcpt_tos"][0]] = stream.read()
            expect_equal(sorted(mails), ["ann@example.com", "bea@example.com"], "recipients")
            expect(b"Subject: Hello Ann\r\n" in mails["ann@example.com"], "subject of Ann's mail")
            expect(b"Dear B\xe9a,\r\ncaf\xe9 @ 9" in mails["bea@example.com"]
                   or b"Dear B=E9a," in mails["bea@example.com"], "body of Bea's mail: %r" % mails["bea@example.com"])

            choose_file(s, "File", "Save As...", document)
            wait_for(lambda: os.path.exists(document), "the saved document", 5)
            focus_main(s)
            s.choose("File", "Close")
            wait_for(lambda: s.main.name == "Quillery", "the document to close", 5)
            expect_equal([w for w in s.windows() if w != s.main], [], "windows after closing the saved document")

            choose_file(s, "File", "Open...", document)
            wait_for(lambda: s.main.name.startswith("Quillery - [mailing"), "the reopened document", 5)
            expect_equal(s.main.find(role="text", name="Subject").text(), "Hello <%FIELD_Name%>", "reopened subject")
            expect_equal(s.main.find(role="text", name="Message").text(), "Dear <%FIELD_Name%>,\ncaf\u00e9 @ 9",
                         "reopened body")
            records = s.main.find(role="list", name="Records list")
            expect_equal(rows(records), ["Ann;ann@example.com", "B\u00e9a;bea@example.com"], "reopened records")
            quit_discarding(s)
    finally:
        server.terminate()
        server.wait(timeout=10)


if __name__ == "__main__":
    faulthandler.dump_traceback_later(int(os.environ.get("REALWIN_TRACE_AFTER", "0")) or 10**6, exit=False)
    sys.exit(main({"panes": panes, "dialogs": dialogs, "tools": tools, "commands": commands, "mailing": mailing}))
