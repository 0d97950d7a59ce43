#!/usr/bin/python3
"""Walks the app as a screen reader sees it (AT-SPI) and lists every push button without a name.

Run by scripts/screen_reader_check.sh, which starts the virtual display, the D-Bus session, the
AT-SPI bus and the app. The app is driven through the same accessibility interface: each step
presses a control by its accessible name, as a screen reader user would. Exit status 1 when a
shown button has no name, or when a screen could not be reached.
"""
import sys
import time

import pyatspi

BUTTON_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON}


def app_node(timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            node = desktop[i]
            if node is not None and node.name and 'videofilters' in node.name.lower():
                return node
        time.sleep(0.5)
    raise SystemExit('the app never appeared on the accessibility bus')


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        child = node[i]
        if child is not None and showing(child):
            yield from walk(child, depth + 1)


def survey(app, screen, report):
    buttons = [n for n in walk(app) if n.getRole() in BUTTON_ROLES and showing(n)]
    unnamed = [n for n in buttons if not (n.name or '').strip()]
    names = sorted({(n.name or '').strip() for n in buttons if (n.name or '').strip()})
    report.append((screen, len(buttons), len(unnamed)))
    print(f'{screen}: {len(buttons)} buttons shown, {len(unnamed)} without a name')
    print('   ' + ', '.join(names)[:600])
    for n in unnamed:
        print(f'   UNNAMED: role {n.getRoleName()} under "{n.parent.name if n.parent else ""}"')


def find(app, name, roles=None, prefix=False, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for n in walk(app):
            label = (n.name or '').strip()
            if (label.startswith(name) if prefix else label == name) and (roles is None or n.getRole() in roles):
                return n
        time.sleep(0.3)
    return None


def press(app, name, roles=None, prefix=False, settle=1.2):
    node = find(app, name, roles, prefix)
    if node is None:
        print(f'   (no control "{name}" to press)')
        return False
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ('press', 'Press', 'click'):
            action.doAction(i)
            break
    else:
        action.doAction(0)
    time.sleep(settle)
    return True


def main():
    report = []
    missing = []
    app = app_node()
    time.sleep(2)
    survey(app, 'home', report)
    if press(app, 'Gallery'):
        survey(app, 'picker', report)
        if not press(app, 'Movie, ', {pyatspi.ROLE_LIST_ITEM}, prefix=True, settle=3):
            missing.append('editor')
    else:
        missing.append('picker')
    if find(app, 'Ratio', BUTTON_ROLES):
        survey(app, 'editor', report)
        for tool, close in (('Ratio', 'Cancel'), ('Magic', 'Cancel'), ('Colour', 'Cancel'), ('Text', 'Close')):
            if press(app, tool, BUTTON_ROLES):
                survey(app, f'editor, {tool} panel', report)
                press(app, close, BUTTON_ROLES)
            else:
                missing.append(f'editor, {tool} panel')
        if press(app, 'Done', BUTTON_ROLES, settle=3):
            press(app, 'Close the ad', BUTTON_ROLES, settle=2)
            if find(app, 'Share', BUTTON_ROLES, prefix=True):
                survey(app, 'result', report)
                if press(app, 'Share', BUTTON_ROLES, prefix=True):
                    survey(app, 'result, share sheet', report)
                    press(app, 'Cancel', BUTTON_ROLES)
                press(app, 'Back', BUTTON_ROLES, settle=2)
            else:
                missing.append('result')
        press(app, 'Back', BUTTON_ROLES, settle=2)
    if press(app, 'My Videos', BUTTON_ROLES):
        survey(app, 'my videos', report)
        if press(app, '', {pyatspi.ROLE_LIST_ITEM}, prefix=True, settle=3):
            survey(app, 'share screen', report)
        else:
            missing.append('share screen')
    else:
        missing.append('my videos')
    unnamed = sum(u for _, _, u in report)
    print(f'\n{len(report)} screens, {sum(b for _, b, _ in report)} buttons shown, {unnamed} without a name')
    if missing:
        print('not reached: ' + ', '.join(missing))
    return 1 if unnamed or missing else 0


if __name__ == '__main__':
    sys.exit(main())
