function suite_assert(ok, varargin)
%SUITE_ASSERT  Fail the running case, with a formatted message, unless ok.
if ~ok
    error('suite:failed', varargin{:});
end
end
