# Wall and processor time of the test legs, for the table that scripts/test
# prints at its end. Sourced by the test scripts. Each row goes to the file
# that $PELMORA_LEG_TIMES names (nowhere when it is unset), tab-separated:
# the leg, its wall seconds, its processor seconds (user and system, of every
# process it waited for), its result. Processor time beside wall time tells a
# slow leg from a machine that was busy with something else.

leg_ticks=$(getconf CLK_TCK)

# Sets leg_cpu_seconds to the processor seconds of the children this process
# has waited for so far (a subshell counts its own children, which its parent
# sees only once the subshell is over).
leg_cpu() {
  local stat
  read -ra stat <"/proc/$BASHPID/stat"
  leg_cpu_seconds=$(((stat[15] + stat[16]) / leg_ticks))
}

# A status as the table says it; 75 is the test scripts' "could not fetch".
leg_result() {
  case $1 in
    0) echo ok ;;
    75) echo "not run: no network" ;;
    *) echo "FAILED ($1)" ;;
  esac
}

# leg_record NAME START_SECONDS START_CPU RESULT
leg_record() {
  [ -n "${PELMORA_LEG_TIMES:-}" ] || return 0
  leg_cpu
  printf '%s\t%s\t%s\t%s\n' "$1" "$((SECONDS - $2))" "$((leg_cpu_seconds - $3))" "$4" >>"$PELMORA_LEG_TIMES"
}

# leg_run NAME COMMAND...: runs the command, records its row, returns its
# status. The command runs as the left side of ||, where errexit does not
# hold: a function given here returns its first failure itself.
leg_run() {
  local name=$1 start=$SECONDS cpu status=0
  leg_cpu
  cpu=$leg_cpu_seconds
  shift
  "$@" || status=$?
  leg_record "$name" "$start" "$cpu" "$(leg_result $status)"
  return $status
}

# Prints the rows of the files given as a table.
leg_table() {
  local name wall cpu result
  printf '  %-40s %8s %8s  %s\n' leg wall processor result
  while IFS=$'\t' read -r name wall cpu result; do
    printf '  %-40s %5d:%02d %5d:%02d  %s\n' "$name" $((wall / 60)) $((wall % 60)) $((cpu / 60)) $((cpu % 60)) "$result"
  done < <(cat "$@" 2>/dev/null)
}
