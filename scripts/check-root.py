#!/usr/bin/env python3
"""Checks that the repository root holds only what the layout names: the build files, the
README, the CI and script folders and the source, test, benchmark and picture folders.
Anything else there (a stray screenshot, a scratch file) is reported.

Usage: check-root.py <repository root>
       check-root.py --self-test
Prints every unexpected name and exits 1 when there is one.
"""
import os
import subprocess
import sys

ALLOWED = {
    '.ci', '.gitignore', 'CMakeLists.txt', 'README.md',
    'bench', 'cmake', 'graphics', 'images', 'scripts', 'src', 'tests',
}
# What a build or a demo leaves in a checkout; .gitignore keeps them out of the repository.
UNTRACKED = ('.git', 'build', 'demo')


def root_names(root):
    """The names at the root: the tracked ones in a git checkout, else what the folder holds
    apart from build output."""
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files', '-z'], check=True,
                             capture_output=True).stdout.decode('utf-8')
        names = {path.split('/', 1)[0] for path in out.split('\0') if path}
        if names:
            return names
    except (OSError, subprocess.CalledProcessError):
        pass
    return {n for n in os.listdir(root) if not n.startswith(UNTRACKED)}


def strays(names):
    return sorted(set(names) - ALLOWED)


def self_test():
    cases = [
        (ALLOWED, []),
        (ALLOWED | {'all.png', 'v0.png'}, ['all.png', 'v0.png']),
        ({'src', 'notes.txt'}, ['notes.txt']),
    ]
    failed = 0
    for names, expected in cases:
        got = strays(names)
        if got != expected:
            print('self-test: %s gave %s, expected %s' % (sorted(names), got, expected))
            failed += 1
    return 1 if failed else 0


def main(argv):
    if len(argv) == 2 and argv[1] == '--self-test':
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = strays(root_names(argv[1]))
    for name in found:
        print('not part of the layout at the repository root: ' + name)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
