%DATAADDR  Address of an array's real data, as hexadecimal text.
%   text = dataaddr(x) returns, as a character row of upper-case hexadecimal
%   digits without leading zeros or "0x", the address at which the host keeps
%   the real data of x.  On 64-bit hosts only the low 32 bits of the address
%   reach the text, so it holds 1 to 8 digits.  No element of x is read and
%   only its class is asked: any class or shape is accepted.
%
%   Input
%     x       any array.
%
%   Output
%     text    1-by-k char, 1 <= k <= 8; "0" for a null address.  A call that
%             requests no output still returns the text: it sets ans.  A
%             function handle, an object or an array of a class the host
%             does not name has no data of its own: its text is "0".
%
%   What the address shows depends on the host:
%   - In the commercial host, two arrays alive at once that hold elements
%     have different addresses (an empty array may have none: "0"), and a
%     copy that has not been written to shares its original's data and so
%     its address.
%   - In GNU Octave that holds for real numeric, logical and character
%     arrays; two empty arrays can give the same text.
%   - A complex array or a cell in GNU Octave: the Octave package's dataaddr
%     (a function of Octave's own, dataaddr.oct) shows Octave's own data of
%     it, a complex array's real and imaginary parts interleaved, so the
%     above holds for them too.  The plug-in (dataaddr.mex, from an archive
%     or built with mex) gets them in a copy made for every call, so its
%     text changes from call to call.
%   - A struct in GNU Octave keeps each field apart, in no block of its own:
%     both show a block made for the call, so its text can change from call
%     to call.
%   - A range in GNU Octave, such as x = 1:3, is kept as its first value,
%     step and count, not as elements: every call gets the elements in a
%     copy made for the call, so its text can change from call to call and
%     y = x shows no sharing.  Brackets store the elements: x = [1:3] behaves as above.
%
%   Errors (message, without identifier)
%     Wrong number of input arguments    (not exactly one input; tested first)
%     Wrong number of output arguments   (more than one output)
%
%   Example
%     x = [1 2 3];
%     y = x;
%     text = dataaddr(x)                  % text matches '^[0-9A-F]{1,8}$'
%     isequal(dataaddr(x), dataaddr(y))   % ans = true: y shares x's data
%     y(1) = 0;
%     isequal(dataaddr(x), dataaddr(y))   % ans = false: y has its own data now
%
%   "demo dataaddr" shows a copy sharing its original's data until it is
%   written to.

%!test
%! x = rand(3);
%! y = x;
%! text = dataaddr(x);
%! assert(ischar(text) && size(text, 1) == 1 && numel(text) <= 8);
%! assert(all(ismember(text, '0123456789ABCDEF')));
%! assert(dataaddr(y), text);
%! y(1) = 0;
%! assert(~strcmp(dataaddr(y), text));
%!test
%! % No output requested: the text goes to ans.
%! clear ans
%! dataaddr(1);
%! assert(ischar(ans) && all(ismember(ans, '0123456789ABCDEF')));
%!test
%! % Brackets store a range's elements, which copies then share.
%! x = [1:3];
%! y = x;
%! assert(dataaddr(y), dataaddr(x));
%!error <Wrong number of input arguments> dataaddr()
%!error <Wrong number of input arguments> dataaddr(1, 2)
%!error <Wrong number of output arguments> [a, b] = dataaddr(1)

%!demo
%! % A copy shares its original's data until one of them is written to.
%! if exist('dataaddr') ~= 3
%!     error('demo dataaddr: dataaddr not built or not on the path (pkg load sparsepix)');
%! end
%! x = rand(1000, 1);
%! y = x;
%! printf('x        at %s\n', dataaddr(x));
%! printf('y = x    at %s (shared)\n', dataaddr(y));
%! y(1) = 0;
%! printf('y(1) = 0 at %s (y has its own copy now)\n', dataaddr(y));
%! printf('x        at %s (unchanged)\n', dataaddr(x));
