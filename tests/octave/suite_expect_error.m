function suite_expect_error(command, id, message, nout, varargin)
%SUITE_EXPECT_ERROR  Check that command(varargin{:}) with nout outputs raises
%   the error of the given identifier ('' for none) and message.  The host
%   may put the command's name before the message ('command: message').
[err, out] = suite_call(str2func(command), nout, varargin{:});
what = sprintf('%s with %d inputs and %d outputs', command, numel(varargin), nout);
suite_assert(~isempty(err), '%s: no error, expected "%s"', what, message);
suite_assert(strcmp(err.identifier, id), '%s: identifier "%s", expected "%s"', ...
             what, err.identifier, id);
suite_assert(suite_message_is(err.message, command, message), ...
             '%s: message "%s", expected "%s"', what, err.message, message);
suite_assert(isempty(out), '%s: an output despite the error', what);
end
