#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own. The layers,
# lowest first, as "folder:include prefix" (a prefix is an extended regular
# expression naming a folder, or files when it ends in a character class:
# src/shared's own headers, not its subfolder libraries below it); a folder
# may include its own layer and those before it. The server program
# (server/app), the client's view and its displays are above them all.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(
    components/utils:utils
    server/components/serialization:serialization
    server/rpc:rpc
    server/worker/names:worker/names
    server/worker/statedb:worker/statedb
    server/worker/store:worker/store
    server/worker/signals:worker/signals
    server/worker/queries:worker/queries
    server/worker/session:worker/session
    server/formats:formats
    server/boss:boss
    src/shared/formatting:shared/formatting
    src/shared/scales:shared/scales
    src/socket:socket
    src/query:query
    src/shared:'shared/[A-Z]'
    src/widgets/base:widgets/base
    src/settings:settings
    src/widgets:'widgets/[A-Z]'
    src/shared/trace:shared/trace
    src/remote:remote
    src/display/shared:display/shared
)
# One folder per display starts with a capital letter, as do the headers of
# src/widgets (outside base).
top=(app/ view/ 'display/[A-Z]')

failed=0
for ((i = 0; i < ${#layers[@]}; ++i)); do
    folder=${layers[i]%%:*}
    above=("${top[@]}")
    # A higher layer nested in this folder is checked on its own.
    nested=()
    for ((j = i + 1; j < ${#layers[@]}; ++j)); do
        [[ ${layers[j]%%:*} == "$folder"/* ]] && nested+=(--exclude-dir="${layers[j]##*/}")
        prefix=${layers[j]#*:}
        # A prefix ending in a character class names files, not a folder.
        [[ $prefix == *']' ]] || prefix+=/
        above+=("$prefix")
    done
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "${above[*]}"))"
    if grep -rnE --include='*.h' --include='*.cpp' "${nested[@]}" "$pattern" "$folder" >&2; then
        echo "  ^ $folder includes a layer above it" >&2
        failed=1
    fi
done

if ((failed)); then
    echo "Layer order (lowest first): ${layers[*]%%:*}, then server/app and src/*" >&2
    exit 1
fi
