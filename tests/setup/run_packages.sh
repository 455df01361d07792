#!/usr/bin/env bash
# "./build.sh run" installs what the program needs and nothing of the test
# tool chain: its package set holds no test-only package, and every file the
# built programs load (their libraries, the Qt platform plugin, the German
# Qt translations) comes from a package that the set installs, itself or as
# a dependency.
# Usage: run_packages.sh SOURCE_DIR PROGRAM...; exit 77 = skipped.
set -euo pipefail
source_dir=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e-common.sh"
for tool in dpkg-query ldd; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

run_set=$("$source_dir/build.sh" packages run)
test_set=$("$source_dir/build.sh" packages test)

# Packages that only tests use, some of them servers that Debian starts.
no_test_tools() {
  local p bad=0
  for p in prometheus dunst trayer xvfb xauth xdotool libgtest-dev \
    libbenchmark-dev nftables dbus imagemagick netcat-openbsd chromium; do
    if grep -qxF "$p" <<<"$run_set"; then
      echo "  $p is in the run set"
      bad=1
    fi
    grep -qxF "$p" <<<"$test_set" || { echo "  $p is not in the test set"; bad=1; }
  done
  return "$bad"
}
run_set_within_test_set() {
  [ -z "$(comm -23 <(sort <<<"$run_set") <(sort <<<"$test_set"))" ]
}
check "the run set holds no test tool, the test set holds them" no_test_tools
check "the test set includes the run set" run_set_within_test_set

# The installed packages the run set brings, dependencies included (every
# alternative of a dependency and whatever provides a virtual one).
closure=$(dpkg-query -W -f='${Package}\t${Provides}\t${Pre-Depends}, ${Depends}\n' |
  awk -F'\t' -v roots="$(tr '\n' ' ' <<<"$run_set")" '
    function names(list, out,   n, parts, i, name) {
      n = split(list, parts, /[,|]/)
      for (i = 1; i <= n; i++) {
        name = parts[i]
        sub(/^[ \t]+/, "", name); sub(/[ :(\t].*$/, "", name)
        if (name != "") out[name] = 1
      }
    }
    {
      deps[$1] = $3
      split("", provided); names($2, provided)
      for (v in provided) providers[v] = providers[v] " " $1
    }
    END {
      n = split(roots, queue, " ")
      for (i = 1; i <= n; i++) seen[queue[i]] = 1
      for (head = 1; head <= n; head++) {
        p = queue[head]
        split("", next_names); names(deps[p], next_names)
        split(providers[p], via, " ")
        for (k in via) next_names[via[k]] = 1
        for (d in next_names)
          if (!(d in seen)) { seen[d] = 1; queue[++n] = d }
      }
      for (p in seen) print p
    }')

# Each file and the libraries it loads, as ldd finds them.
loaded_files() {
  local f
  for f in "$@"; do
    echo "$f"
    ldd "$f" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
  done | sort -u
}

# The spellings of a path dpkg may know it by: as given, resolved, and with
# or without /usr in front (one folder on a merged /usr).
spellings() {
  local real
  real=$(realpath "$1")
  printf '%s\n' "$1" "$real" "${real#/usr}" "/usr$real" | sort -u
}

runtime_files_from_run_set() {
  local files=("$@") bad=0 f s p owners found
  local wanted
  for wanted in /platforms/libqxcb.so /qtbase_de.qm; do
    files+=("$(dpkg-query -S "*$wanted" 2>/dev/null | sed -n "s|^[^ ]* \(/.*$wanted\)\$|\1|p" | head -1)")
  done
  for f in "${files[@]}"; do
    [ -e "$f" ] || { echo "  ${f:-a file} is missing"; bad=1; }
  done
  # "package[:arch][, package…]: path" for every spelling at once.
  owners=$(loaded_files "${files[@]}" | while read -r f; do spellings "$f"; done |
    xargs -d '\n' dpkg-query -S 2>/dev/null || true)
  while read -r f; do
    found=""
    while read -r s; do
      p=$(awk -v path="$s" 'index($0, ": " path) && substr($0, length($0) - length(path) + 1) == path {
            sub(/: .*$/, ""); sub(/[:,].*$/, ""); print; exit }' <<<"$owners")
      [ -n "$p" ] && { found=$p; break; }
    done < <(spellings "$f")
    case " ${files[*]} " in *" $f "*) [ -z "$found" ] && continue ;; esac
    if [ -z "$found" ]; then
      echo "  no package holds $f"
      bad=1
    elif ! grep -qxF "$found" <<<"$closure"; then
      echo "  $f ($found) is not installed by the run set"
      bad=1
    fi
  done < <(loaded_files "${files[@]}")
  return "$bad"
}
check "the programs' libraries, Qt plugin and translations come with the run set" \
  runtime_files_from_run_set "$@"

# The build of "run" finds none of the test libraries' CMake packages.
configures_without_test_libraries() {
  local dir
  dir=$(mktemp -d)
  (
    source "$source_dir/build.sh"
    cd "$source_dir"
    BUILD_DIR=$dir configure OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$dir/configure.log" 2>&1
  ) || { tail -20 "$dir/configure.log"; rm -rf "$dir"; return 1; }
  rm -rf "$dir"
}
check "the build of 'run' configures without GoogleTest and Google Benchmark" \
  configures_without_test_libraries

exit $((failures > 0))
