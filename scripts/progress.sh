# Stages of the scripts, one short line each; sourced by run.sh and test.sh.
#   stage NAME LOG COMMAND...   runs COMMAND with its output in LOG; on failure prints the last
#                               lines of LOG and returns COMMAND's status
#   build_stage NAME LOG COMMAND...
#                               the same for a build (ninja), with its count of targets done:
#                               one line kept up to date on a terminal, else a plain line at each
#                               tenth of the targets
#   workflow_stage NAME LOG COMMAND...
#                               the same for a CMake workflow (cmake --workflow), with a line for
#                               each of its steps and its tests' summary line

stage_failed() {
    local name=$1 log=$2 status=$3
    echo "$name failed (exit $status); the last lines of $log:" >&2
    tail -n 40 "$log" >&2
}

stage() {
    local name=$1 log=$2
    shift 2
    mkdir -p "$(dirname "$log")"
    echo "== $name"
    local status=0
    "$@" >"$log" 2>&1 || status=$?
    if ((status != 0)); then
        stage_failed "$name" "$log" "$status"
    fi
    return "$status"
}

# Reads ninja's output and shows its "[done/total]" counts; with WORKFLOW, also the workflow's
# steps and ctest's summary.
build_counts() {
    local name=$1 workflow=${2:-} line done total shown=-1 tenth
    local terminal=0
    [ -t 1 ] && terminal=1
    while IFS= read -r line; do
        if [ -n "$workflow" ] && [[ $line =~ ^Executing\ workflow\ step\ ([0-9]+\ of\ [0-9]+):\ (.*)$ ]]; then
            if ((terminal)) && [ -n "${total:-}" ]; then echo; fi
            echo "   step ${BASH_REMATCH[1]}: ${BASH_REMATCH[2]}"
            total= shown=-1
            continue
        fi
        if [ -n "$workflow" ] && [[ $line =~ ^[0-9]+%\ tests\ passed ]]; then
            echo "   $line"
            continue
        fi
        [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
        done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
        if ((terminal)); then
            printf '\r   %s: %d of %d targets' "$name" "$done" "$total"
        else
            tenth=$((done * 10 / total))
            if ((tenth != shown)); then
                shown=$tenth
                echo "   $name: $done of $total targets"
            fi
        fi
    done
    if ((terminal)) && [ -n "${total:-}" ]; then echo; fi
    return 0
}

build_stage() {
    counted_stage "$1" "$2" "" "${@:3}"
}

workflow_stage() {
    counted_stage "$1" "$2" workflow "${@:3}"
}

counted_stage() {
    local name=$1 log=$2 workflow=$3
    shift 3
    mkdir -p "$(dirname "$log")"
    echo "== $name"
    local status_file status
    status_file=$(mktemp)
    {
        local code=0
        "$@" 2>&1 || code=$?
        echo "$code" >"$status_file"
    } | tee "$log" | build_counts "$name" "$workflow"
    status=$(cat "$status_file")
    rm -f "$status_file"
    if ((status != 0)); then
        stage_failed "$name" "$log" "$status"
    fi
    return "$status"
}
