%DATAADDR  Address of an array's real data, as hexadecimal text.
%   text = dataaddr(x) returns, as a character row of upper-case hexadecimal
%   digits without leading zeros or "0x", the address at which the host keeps
%   the real data of x.  On 64-bit hosts only the low 32 bits of the address
%   reach the text, so it holds 1 to 8 digits.  Nothing of x is read or
%   tested: any class or shape is accepted.
%
%   Input
%     x       any array.
%
%   Output
%     text    1-by-k char, 1 <= k <= 8; "0" for a null address.  The text is
%             also returned (as ans) when no output is requested.  A function
%             handle, an object or an array of a class the host does not name
%             has no data of its own: its text is "0".
%
%   Two arrays alive at once have different addresses; a copy that has not
%   been written to shares its original's data and so its address.
%
%   Errors (message, without identifier)
%     Wrong number of input arguments    (not exactly one input; tested first)
%     Wrong number of output arguments   (more than one output)
%
%   Example
%     x = rand(3);
%     y = x;
%     isequal(dataaddr(x), dataaddr(y))   % true: y shares x's data
%     y(1) = 0;
%     isequal(dataaddr(x), dataaddr(y))   % false: y has its own data now

%!test
%! x = rand(3);
%! y = x;
%! text = dataaddr(x);
%! assert(ischar(text) && size(text, 1) == 1 && numel(text) <= 8);
%! assert(all(ismember(text, '0123456789ABCDEF')));
%! assert(dataaddr(y), text);
%! y(1) = 0;
%! assert(~strcmp(dataaddr(y), text));
%!error <Wrong number of input arguments> dataaddr()
%!error <Wrong number of input arguments> dataaddr(1, 2)
%!error <Wrong number of output arguments> [a, b] = dataaddr(1)
