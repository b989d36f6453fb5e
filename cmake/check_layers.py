#!/usr/bin/env python3
"""Checks the program's layers against cmake/layers.txt.

  check_layers.py SOURCE_DIR LIBRARIES_FILE

LIBRARIES_FILE is written by the build: one line per library,
"name<TAB>folder<TAB>dep;dep;...". Fails (status 1, one line per fault) on
  - a file under src/ in a folder the table does not list;
  - an #include of a header of a higher layer, of a folder on the same layer,
    or of a folder outside a folder's "only" list;
  - a library cycle, by includes or by the libraries' CMake dependencies;
  - a library whose CMake dependencies are not the libraries it includes:
    one it includes but does not name, or one it names only to reach a third.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(path):
    table = {}
    for line in open(path):
        line = line.split('#', 1)[0].split()
        if not line:
            continue
        level, folder, rest = int(line[0]), line[1], line[2:]
        only = None
        if rest:
            if rest[0] != 'only':
                sys.exit('%s: unknown word %r' % (path, rest[0]))
            only = set(rest[1:])
        table[folder] = (level, only)
    return table


def folder_of(table, rel):
    best = None
    for folder in table:
        if rel.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def find_cycle(graph):
    state, stack = {}, []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(graph.get(n, ())):
            if state.get(m) == 1:
                return stack[stack.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        stack.pop()
        state[n] = 2
        return None

    for n in sorted(graph):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def main():
    src_dir, libs_file = sys.argv[1], sys.argv[2]
    table = read_table(os.path.join(src_dir, 'cmake', 'layers.txt'))
    faults = []

    libraries = {}  # folder -> (name, deps)
    for line in open(libs_file):
        parts = line.rstrip('\n').split('\t')
        if len(parts) == 3 and parts[1].startswith('src/'):
            libraries[parts[1]] = (parts[0], [d for d in parts[2].split(';') if d])
    name_of = {folder: lib[0] for folder, lib in libraries.items()}
    folder_of_name = {lib[0]: folder for folder, lib in libraries.items()}

    included = {folder: set() for folder in table}
    for root, _, files in os.walk(os.path.join(src_dir, 'src')):
        for leaf in sorted(files):
            if not leaf.endswith(('.h', '.hpp', '.c', '.cc', '.cpp')):
                continue
            path = os.path.join(root, leaf)
            rel = os.path.relpath(path, src_dir)
            own = folder_of(table, rel)
            if own is None:
                faults.append('%s: its folder is not in cmake/layers.txt' % rel)
                continue
            level, only = table[own]
            for number, text in enumerate(open(path, errors='replace'), 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                target = 'src/' + m.group(1)
                if not os.path.exists(os.path.join(src_dir, target)):
                    continue  # beside the file, or not ours
                other = folder_of(table, target)
                if other is None or other == own:
                    continue
                included[own].add(other)
                other_level = table[other][0]
                if only is not None and other not in only:
                    faults.append('%s:%d: includes %s; %s may include only %s'
                                  % (rel, number, m.group(1), own, ' '.join(sorted(only))))
                elif other_level >= level:
                    faults.append('%s:%d: includes %s of layer %d (%s) from layer %d (%s)'
                                  % (rel, number, m.group(1), other_level, other, level, own))

    cycle = find_cycle(included)
    if cycle:
        faults.append('include cycle between libraries: ' + ' -> '.join(cycle))
    cmake_graph = {}
    for folder, (name, deps) in libraries.items():
        cmake_graph[folder] = {folder_of_name[d] for d in deps if d in folder_of_name}
    cycle = find_cycle(cmake_graph)
    if cycle:
        faults.append('CMake dependency cycle between libraries: ' + ' -> '.join(cycle))

    for folder, (name, deps) in sorted(libraries.items()):
        named = cmake_graph[folder]
        for other in sorted(included[folder] - named):
            faults.append('%s includes headers of %s but does not name it in CMake'
                          % (name, name_of.get(other, other)))
        for other in sorted(named - included[folder]):
            faults.append('%s names %s in CMake but includes none of its headers'
                          % (name, name_of[other]))
    for folder in sorted(f for f in included if f not in libraries and included[f]):
        faults.append('%s includes other layers but is not a library' % folder)

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print('layers hold: %d libraries' % len(libraries))
    return 0


if __name__ == '__main__':
    sys.exit(main())
