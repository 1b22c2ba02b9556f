# Runs one tcltest script of the binding: starts a virtual X server, loads the library into this
# tclsh (which starts Tk on that server), provides recording stand-ins for the host's
# procedures, sources the script and exits non-zero when a test failed.
#   tclsh driver.tcl <libtclbind.so> <script.test>

lassign $argv ::riravu_lib script
package require tcltest 2
namespace import ::tcltest::*

set xvfb [auto_execok Xvfb]
if {$xvfb eq ""} {
    puts stderr "Xvfb is not installed"
    exit 1
}
set ::xvfb_chan [open |[list {*}$xvfb -displayfd 1 -nolisten tcp -terminate -screen 0 1024x768x24 2>/dev/null] r]
if {[gets $::xvfb_chan num] <= 0} {
    puts stderr "Xvfb did not start"
    exit 1
}
set env(DISPLAY) :$num
# The server ends when its last client (this process) goes; a watchdog ends it should this
# process die first. Killing it while Tk is connected would end this process from Xlib.
exec sh -c "while kill -0 [pid] 2>/dev/null; do sleep 1; done; kill [pid $::xvfb_chan] 2>/dev/null" &
proc stop_xvfb {} {}

# The host's procedures, recording how they were called.
set ::recorded {}
foreach p {helplib helplib_alias init_dm_obj SetWaitCursor SetNormalCursor} {
    proc $p {args} [format {lappend ::recorded [list %s {*}$args]; return "help: $args"} $p]
}

# A scratch folder of the test.
set ::scratch [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] tclbind_scratch_[pid]]
file mkdir $::scratch

if {[catch {load $::riravu_lib Riravu} err]} {
    puts stderr "load failed: $err"
    stop_xvfb
    exit 1
}

tcltest::configure -verbose {body error}
set rc [catch {source $script} err]
if {$rc} { puts stderr "script error: $err\n$::errorInfo" }
set failed $::tcltest::numTests(Failed)
set total $::tcltest::numTests(Total)
puts "[file tail $script]: Total $total Passed $::tcltest::numTests(Passed) Failed $failed"
file delete -force $::scratch
stop_xvfb
if {$rc || $failed > 0 || $total == 0} { exit 1 }
exit 0
