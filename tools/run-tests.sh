#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
#   --sanitizers  also runs the unit tests under AddressSanitizer with UndefinedBehaviorSanitizer,
#                 and the concurrent parts under ThreadSanitizer, and builds the fuzz targets.
# Ends with the time each stage took, so that CI's growth shows as it happens.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

sanitizers=0
for argument in "$@"; do
    case "$argument" in
        --sanitizers) sanitizers=1 ;;
        *) echo "usage: $0 [--sanitizers]" >&2; exit 2 ;;
    esac
done

stage_names=()
stage_seconds=()
started_at=$SECONDS

print_stages() {
    local status=$?
    echo
    echo "Stage times ($jobs cores):"
    for i in "${!stage_names[@]}"; do
        printf '  %-44s %4d min %02d s\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60))
    done
    local total=$((SECONDS - started_at))
    printf '  %-44s %4d min %02d s\n' "total" $((total / 60)) $((total % 60))
    return $status
}
trap print_stages EXIT

# stage NAME COMMAND...: runs the command and records how long it took.
stage() {
    local name=$1
    shift
    local start=$SECONDS
    "$@"
    stage_names+=("$name")
    stage_seconds+=($((SECONDS - start)))
}

stage "setup" "$root/tools/setup.sh"

stage "build (plain)" "$root/tools/build.sh" "$root/build" -DQTAVO_BUILD_TESTS=ON -DQTAVO_BUILD_BENCHMARKS=ON
stage "tests (plain)" ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -LE realtime
# The real-time tests are a smoke test of the chain in its own processes (one song, one unplug, a
# unit handed between processes): they run alone, after the rest, because the driver must lock
# onto the writes in real time. They are run once: a machine too loaded for the chain fails them
# with the harness's late blocks as the reason. Correctness and timing are judged in virtual time.
stage "tests (real time)" ctest --test-dir "$root/build" --output-on-failure -L realtime

if [ "$sanitizers" -eq 1 ]; then
    stage "build (address)" "$root/tools/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Checked -DQTAVO_SANITIZER=address -DQTAVO_BUILD_BENCHMARKS=OFF
    stage "tests (address)" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -LE realtime

    # The driver and its stand-ins run completion routines on several threads; the device host
    # serves several client processes and a notification thread; the plug-in's device link pins
    # sessions and slots on the audio thread while other threads connect, poll and rescan; the
    # update-check thread publishes status lines and firmware texts while others read them; the
    # settings are loaded, saved and recomputed while the audio thread stores calibration results.
    stage "build (thread)" "$root/tools/build.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=Checked -DQTAVO_SANITIZER=thread -DQTAVO_BUILD_BENCHMARKS=OFF -- \
        qtavo_driver_tests qtavo_platform_tests qtavo_devhost_tests qtavo_device_link_tests \
        qtavo_device_client qtavo-devhost qtavo-devctl qtavo_engine_tests qtavo_virtual_time_tests
    # The chain on one virtual clock: the driver's completions on the bus thread, the plug-in's
    # disconnect on its own thread at the host's exit, a stream its endpoint's halt ended (ten
    # songs of the seeded ones suffice here).
    stage "tests (thread)" ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" \
        -R '^((driver|platform|devhost|device)\.|chain\.(Batches/.*/[0-9]$|StopAtExit|HaltedStream)|(PluginVersionCheck|StatusLine|FirmwareCheck|FirmwarePrefetch|UpdateCheckThread|SavedState|SettingsAcrossThreads|Calibration|CalibrationOnset|Latency[A-Za-z]*)\.)'
    # The fuzz targets, built with clang and not run: a build is what keeps them from rotting.
    # Unoptimised, as the sanitizer builds, and only the six targets, of which the processBlock
    # target compiles the plug-in's shared code once more, instrumented.
    stage "build (fuzz targets)" env CC=clang CXX=clang++ "$root/tools/build.sh" "$root/build-fuzz" -DCMAKE_BUILD_TYPE=Checked \
        -DQTAVO_BUILD_FUZZERS=ON -DQTAVO_BUILD_BENCHMARKS=OFF -- \
        qtavo_processor_state_fuzzer qtavo_transport_script_fuzzer qtavo_devlink_message_fuzzer \
        qtavo_device_label_fuzzer qtavo_tick_record_fuzzer qtavo_process_block_fuzzer
fi
