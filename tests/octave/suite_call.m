function [err, out] = suite_call(f, nout, varargin)
%SUITE_CALL  Call f(varargin{:}) requesting nout outputs.
%   err is the error the call raised, or [] if none; out holds the outputs,
%   for nout = 0 the value the call left in ans, if any.  With nout = 0 the
%   call is a statement of its own, as a caller who asks for nothing writes it.
err = [];
out = {};
try
    if nout == 0
        f(varargin{:});
        if exist('ans', 'var')
            out = {ans}; %#ok<NOANS>
        end
    else
        out = cell(1, nout);
        [out{:}] = f(varargin{:});
    end
catch e
    err = e;
    out = {};
end
end
