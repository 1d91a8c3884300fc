#!/usr/bin/env bash
# Runs every seeded test case over a range of seeds: scripts/sweep-seeds.sh [seeds] [pattern]
# (seeds as TANDREL_TEST_SEEDS spells them, 1-100 unless given; a pattern keeps the cases whose
# Suite.Case it matches, as grep -E reads it). A seeded case is one whose source asks for its seeds
# (testSeeds or seedOfThisRun), itself or through a helper of its file; each runs alone from the
# executable that lists it among its cases (`<executable>.cases`, written when it is linked), once
# with every seed. Build the executables first. It prints a line per case, its log in build/seed-sweep/, and fails naming the cases that
# failed; CI runs each seeded case with its own few seeds instead.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${TANDREL_BUILD_DIR:-$root/build}"
seeds="${1:-1-100}"
pattern="${2:-.}"
logs="$build/seed-sweep"
mkdir -p "$logs"

# Suite.Case of each test that asks for seeds, in its body or through a helper function its file
# defines at the top level (a fixture's member defined below the tests that call it).
seeded_cases() {
  grep -rlE 'testSeeds\(|seedOfThisRun\(' "$root/tests" --include='*.cpp' | sort | while read -r file; do
    awk '
      # Each line lies in a test or in a helper; a test line may leave its name to the next line.
      wrapped { name = $1; sub(/\).*/, "", name); test = suite "." name; tests[++count] = test; wrapped = 0 }
      /^(TEST|TEST_F|TEST_P)\(/ {
        line = $0; sub(/^[A-Z_]+\(/, "", line)
        split(line, parts, /,[ \t]*/); suite = parts[1]; name = parts[2]; sub(/\).*/, "", name)
        helper = ""; test = ""
        if (name == "") { wrapped = 1; next }
        test = suite "." name; tests[++count] = test; next
      }
      /^(class|struct|namespace|template)[ \t]/ { test = ""; helper = "" }
      /^[A-Za-z_]/ && !/^(class|struct|namespace|template|using)[ \t]/ && match($0, /[A-Za-z_][A-Za-z_0-9]*\(/) {
        test = ""; helper = substr($0, RSTART, RLENGTH - 1)
      }
      /testSeeds\(|seedOfThisRun\(/ {
        if (test != "") seeded[test] = 1
        else if (helper != "") seededHelpers[helper] = 1
      }
      test != "" { body[test] = body[test] "\n" $0 }
      END {
        for (i = 1; i <= count; ++i) {
          t = tests[i]
          if (!seeded[t])
            for (h in seededHelpers)
              if (match(body[t], "[^A-Za-z_0-9]" h "\\(")) seeded[t] = 1
          if (seeded[t]) print t
        }
      }
    ' "$file"
  done | sort -u
}

# The executable whose case list holds Suite.Case (a parameterised suite's instances too).
executable_of() {
  local suite=${1%%.*} name=${1#*.}
  while read -r executable; do
    [[ -f "$executable.cases" ]] || continue
    awk -v suite="$suite" -v name="$name" '
      /^[^ ]/ { current = $1; sub(/\.$/, "", current); sub(/^.*\//, "", current) }
      /^  / { case_name = $1; sub(/\/.*/, "", case_name); if (current == suite && case_name == name) found = 1 }
      END { exit found ? 0 : 1 }
    ' "$executable.cases" && { echo "$executable"; return 0; }
  done < "$build/test-executables.txt"
  return 1
}

failed=()
while read -r case_name; do
  [[ "$case_name" =~ $pattern ]] || continue
  if ! executable=$(executable_of "$case_name"); then
    echo "not built: $case_name"
    failed+=("$case_name (not built)")
    continue
  fi
  log="$logs/$case_name.log"
  started=$SECONDS
  if (cd "$(dirname "$executable")" && TANDREL_TEST_SEEDS="$seeds" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
      nice "$executable" --gtest_filter="$case_name:*/$case_name/*:$case_name/*" >"$log" 2>&1); then
    echo "passed $case_name ($((SECONDS - started)) s)"
  else
    echo "FAILED $case_name ($((SECONDS - started)) s): $log"
    failed+=("$case_name")
  fi
done < <(seeded_cases)

if ((${#failed[@]})); then
  printf 'seeds %s failed in:\n' "$seeds"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "every seeded case passed seeds $seeds"
