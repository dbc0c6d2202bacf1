function suite_missing(reason)
%SUITE_MISSING  Stop the running suite because its plug-in is not here:
%   run_suite reports the suite as failed, with reason, and runs none of its
%   cases.
error('suite:missing', '%s', reason);
end
