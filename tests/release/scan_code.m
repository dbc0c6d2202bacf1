function [code, depth] = scan_code(text)
%SCAN_CODE  Where each character of a line of host code lies: code(k) is
%   true where character k is code, false inside a quoted string (its quotes
%   included), and depth(k) counts the brackets open around it, a bracket
%   counting itself.  Either quote opens a string, but a single quote right
%   after a name, a closing bracket, a dot or another quote transposes; a
%   doubled quote inside a string stands for itself; brackets inside a
%   string do not count.
code = true(1, numel(text));
depth = zeros(1, numel(text));
quote = '';
level = 0;
k = 1;
while k <= numel(text)
    ch = text(k);
    if ~isempty(quote)
        code(k) = false;
        if ch == quote && k < numel(text) && text(k + 1) == quote
            k = k + 1;   % a doubled quote stands for itself
            code(k) = false;
        elseif ch == quote
            quote = '';
        end
    elseif ch == '"' || (ch == '''' && ~transposes(text(1:k - 1)))
        quote = ch;
        code(k) = false;
    elseif any(ch == '([{')
        level = level + 1;
    elseif any(ch == ')]}')
        depth(k) = level;
        level = level - 1;
    end
    depth(k) = max(depth(k), level);
    k = k + 1;
end
end

function yes = transposes(before)
% Whether a quote right after this text transposes rather than opens a string.
yes = ~isempty(before) && ~isempty(regexp(before(end), '[\w)\]}.'']', 'once'));
end
