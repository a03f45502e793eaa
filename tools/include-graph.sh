#!/usr/bin/env bash
# Prints the include graph of src/gui: folder -> folder arrows (with the number of #include
# lines behind each), the pairs of folders that include each other, the includes between the
# document and the panes' folders file by file, and every pane's own includes.
#
# usage: tools/include-graph.sh   (from anywhere inside the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."

# "from-folder from-file included-path" for every include of a file under src/gui.
edges() {
    grep -rn '#include "' src/gui --include='*.h' --include='*.cpp' |
        sed -E 's#^src/gui/([^:]+):[0-9]+:\#include "([^"]+)".*#\1 \2#' |
        while read -r file inc; do
            [ -f "src/gui/$inc" ] || continue   # core headers and moc files are not gui folders
            from=${file%%/*}
            to=${inc%%/*}
            [ "$from" = "$to" ] || echo "$from $file $inc"
        done
}

all=$(edges)
echo "## Folder -> folder arrows (count of #include lines)"
echo "$all" | awk '{print $1" -> "substr($3,1,index($3,"/")-1)}' | sort | uniq -c |
    awk '{printf "%-12s -> %-12s (%d)\n", $2, $4, $1}'
echo
echo "## Folders that include each other (circles of two)"
pairs=$(echo "$all" | awk '{print $1" "substr($3,1,index($3,"/")-1)}' | sort -u)
found=0
while read -r a b; do
    if echo "$pairs" | grep -qx "$b $a" && [[ "$a" < "$b" ]]; then echo "$a <-> $b"; found=1; fi
done <<<"$pairs"
[ "$found" = 1 ] || echo "(none)"
echo
# Lowest first: a folder may include only folders before it.
layers="common settings controls document records editor recordfiles run app"
echo "## Arrows that run from a lower folder up (layers, lowest first: $layers)"
rank() { local i=0; for l in $layers; do [ "$l" = "$1" ] && { echo $i; return; }; i=$((i + 1)); done; echo 99; }
up=0
while read -r a b; do
    [ -n "$a" ] || continue
    if [ "$(rank "$a")" -lt "$(rank "$b")" ]; then echo "$a -> $b"; up=1; fi
done <<<"$pairs"
[ "$up" = 1 ] || echo "(none)"
echo
echo "## File-level includes across folders"
echo "$all" | awk '{print $2" -> "$3}' | sort
echo
echo "## Every pane's includes"
for pane in editor/messageview editor/edittoolsview records/destinationsview recordfiles/databaseview; do
    for file in "src/gui/$pane.h" "src/gui/$pane.cpp"; do
        echo "${file#src/gui/}:"
        { grep -h "#include \"" "$file" || true; } | sed "s/^/    /"
    done
done
echo
echo "## Reaches through CPaneSet (lines naming CPaneSet or a pane member of one)"
grep -rnE 'CPaneSet|[Pp]anes(\(\))?\.(message|destinations|editTools|database)' src/gui \
    --include='*.h' --include='*.cpp' | awk -F: '{print $1}' | sort | uniq -c |
    awk '{n+=$1; f++; print "    "$2" ("$1")"} END {print "total: "n" lines in "f" files"}'
