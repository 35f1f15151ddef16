#!/usr/bin/env python3
"""The command line a systemd service unit runs, expanded as systemd expands it, for running
the unit's command without a running systemd (a test inside a network namespace, as root).

unit_command.py UNIT INSTANCE [--env-file-root DIR] [--program OLD=NEW]
prints, one per line as KEY=VALUE, what the test needs: ARG=... for each argument of
ExecStart, STDOUT=... for StandardOutput=, ENVFILE=... for EnvironmentFile=.

Rules written after systemd.service(5), systemd.exec(5) and systemd.unit(5):
- specifiers %i (instance as given), %I (instance unescaped), %n, %p, %% in the values read;
- Environment= holds assignments split at blanks, each may be quoted; EnvironmentFile= holds
  KEY=VALUE lines, '#' or ';' comments, a value may be quoted; its settings override
  Environment='s;
- ExecStart= is split into words with shell-like quoting; a word that is exactly $NAME becomes
  the value's words split at blanks (none when empty), ${NAME} is replaced in place and keeps
  its word whole (an empty value stays one empty argument)."""
import re
import shlex
import sys


def unescape(text):
    return re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), text.replace("-", "/"))


def specifiers(value, unit_name, instance):
    prefix = unit_name.split("@", 1)[0]
    table = {"i": instance, "I": unescape(instance), "n": f"{prefix}@{instance}.service", "p": prefix, "%": "%"}
    def one(m):
        if m.group(1) not in table:
            raise SystemExit(f"unit_command.py: specifier %{m.group(1)} not known here")
        return table[m.group(1)]
    return re.sub(r"%(.)", one, value)


def read_unit(path):
    settings = {}
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line[0] in "#;" or line.startswith("["):
            continue
        key, _, value = line.partition("=")
        settings.setdefault(key.strip(), []).append(value.strip())
    return settings


def env_file(path):
    env = {}
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line[0] in "#;":
            continue
        key, sep, value = line.partition("=")
        if not sep:
            continue
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
            value = value[1:-1]
        env[key.strip()] = value
    return env


def main():
    args = sys.argv[1:]
    unit, instance = args[0], args[1]
    root, program = "", None
    rest = args[2:]
    while rest:
        if rest[0] == "--env-file-root":
            root, rest = rest[1], rest[2:]
        elif rest[0] == "--program":
            program, rest = rest[1].split("=", 1), rest[2:]
        else:
            raise SystemExit(f"unit_command.py: unknown argument {rest[0]}")
    name = unit.rsplit("/", 1)[-1].removesuffix(".service").rstrip("@")
    settings = read_unit(unit)
    env = {}
    for assignments in settings.get("Environment", []):
        for word in shlex.split(specifiers(assignments, name, instance)):
            key, _, value = word.partition("=")
            env[key] = value
    for path in settings.get("EnvironmentFile", []):
        path = specifiers(path, name, instance)
        optional = path.startswith("-")
        path = path.lstrip("-")
        print(f"ENVFILE={path}")
        try:
            env.update(env_file(root + path))
        except FileNotFoundError:
            if not optional:
                raise SystemExit(f"unit_command.py: {root + path} is missing: systemd would not start the unit")
    (exec_start,) = settings["ExecStart"]
    words = shlex.split(specifiers(exec_start, name, instance))
    argv = []
    for word in words:
        whole = re.fullmatch(r"\$([A-Za-z_][A-Za-z0-9_]*)", word)
        if whole:
            argv += env.get(whole.group(1), "").split()
        else:
            argv.append(re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}", lambda m: env.get(m.group(1), ""), word))
    if program and argv[0] == program[0]:
        argv[0] = program[1]
    for a in argv:
        if "\n" in a:
            raise SystemExit("unit_command.py: an argument holds a line break")
        print(f"ARG={a}")
    for value in settings.get("StandardOutput", []):
        print(f"STDOUT={specifiers(value, name, instance)}")


main()
