function suite_skip(reason)
%SUITE_SKIP  Skip the running suite: run_suite reports it as skipped.
error('suite:skip', '%s', reason);
end
