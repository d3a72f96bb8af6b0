#!/usr/bin/env python3
"""Checks the include rules of the layers under src/:
  - platform/ includes nothing of the layers above it (classes/, programs/, forms/,
    controls/, embedded/): it knows nothing of the game, the screens or the globals;
  - classes/ includes no Qt Widgets header and nothing of controls/, programs/ or forms/:
    it talks to the user only through the ui port;
  - the ui port itself (platform/ui/ui.h, ui.cpp) includes no Qt Widgets or Qt Gui header.

Usage: check-includes.py <src folder> <Qt include folder>
       check-includes.py --self-test <Qt include folder>
Prints every include that breaks a rule and exits 1 when there is one.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = ('.h', '.hpp', '.cpp', '.inc')


def module_headers(qt_root, module):
    folder = os.path.join(qt_root, module)
    if not os.path.isdir(folder):
        sys.exit('no Qt headers in ' + folder)
    return set(os.listdir(folder))


class Rules:
    def __init__(self, qt_root):
        core = module_headers(qt_root, 'QtCore')
        gui = module_headers(qt_root, 'QtGui')
        widgets = module_headers(qt_root, 'QtWidgets')
        # QtWidgets keeps forwarding headers of what moved to QtGui (qaction.h ...): those are
        # Gui's.
        self.widgets = widgets - core - gui
        self.gui = gui - core

    def module_of(self, name):
        """'widgets', 'gui' or None for an included name."""
        if name.startswith('QtWidgets/'):
            return 'widgets'
        if name.startswith('QtGui/'):
            return 'gui'
        base = name.split('/')[-1]
        if '/' in name and not name.startswith('Qt'):
            return None  # one of ours ("platform/ui/ui.h")
        if base in self.widgets:
            return 'widgets'
        if base in self.gui:
            return 'gui'
        return None

    def problems(self, rel, includes):
        """The broken rules of one file (`rel`: its path under src/, with '/')."""
        out = []
        layer = rel.split('/')[0]
        for line, quote, name in includes:
            where = '%s:%d: #include %s' % (rel, line, quote + name + ('"' if quote == '"' else '>'))
            top = name.split('/')[0] if quote == '"' and '/' in name else None
            module = self.module_of(name)
            if layer == 'platform' and top in ('classes', 'programs', 'forms', 'controls', 'embedded'):
                out.append(where + ': platform/ includes nothing of the layers above it')
            if layer == 'classes':
                if module == 'widgets':
                    out.append(where + ': classes/ includes no Qt Widgets header')
                if top in ('controls', 'programs', 'forms'):
                    out.append(where + ': classes/ includes nothing of the layers above it')
            if rel in ('platform/ui/ui.h', 'platform/ui/ui.cpp') and module in ('widgets', 'gui'):
                out.append(where + ': the ui port knows Qt Core only')
        return out


def includes_of(path):
    found = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for n, text in enumerate(f, 1):
            m = INCLUDE.match(text)
            if m:
                found.append((n, m.group(1), m.group(2)))
    return found


def check(src, rules):
    problems = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCES):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, src).replace(os.sep, '/')
                problems += rules.problems(rel, includes_of(path))
    return problems


def self_test(rules):
    """The rules find what they are for in a small tree, and nothing in its clean files."""
    tree = {
        'platform/ado/bad.cpp': '#include "classes/globals.h"\n#include "forms/belepes.h"\n',
        'platform/cursor/bad.h': '#include "controls/mytoolbar.h"\n  # include "programs/sets.h"\n',
        'platform/ui/ui.cpp': '#include "platform/ui/ui.h"\n#include <QDialog>\n#include <QtGui/QColor>\n',
        'platform/ui/qtport.cpp': '#include "platform/ui/ui.h"\n#include <QMessageBox>\n',
        'classes/bad.cpp': '#include <QWidget>\n#include <QtWidgets/QLabel>\n#include "forms/hibak.h"\n',
        'classes/good.cpp': '#include "classes/catalog.h"\n#include "platform/ui/ui.h"\n'
                            '#include <QString>\n#include <QAction>\n#include <vector>\n',
        'forms/good.cpp': '#include <QDialog>\n#include "classes/globals.h"\n',
    }
    expected = {
        ('platform/ado/bad.cpp', 1), ('platform/ado/bad.cpp', 2),
        ('platform/cursor/bad.h', 1), ('platform/cursor/bad.h', 2),
        ('platform/ui/ui.cpp', 2), ('platform/ui/ui.cpp', 3),
        ('classes/bad.cpp', 1), ('classes/bad.cpp', 2), ('classes/bad.cpp', 3),
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in tree.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
        found = check(root, rules)
    got = set()
    for p in found:
        rel, line = p.split(':')[:2]
        got.add((rel, int(line)))
    if got != expected:
        print('self-test: missed', sorted(expected - got), 'wrongly found', sorted(got - expected))
        return 1
    print('self-test: %d broken rules found as expected' % len(found))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == '--self-test':
        return self_test(Rules(argv[2]))
    if len(argv) != 3:
        print(__doc__)
        return 2
    problems = check(argv[1], Rules(argv[2]))
    for p in problems:
        print(p)
    if problems:
        print('%d includes break the layer rules' % len(problems))
        return 1
    print('the include rules hold')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
